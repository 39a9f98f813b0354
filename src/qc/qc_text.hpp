#pragma once
// Numbers of quality control as text: in the lists of removed markers and animals and in the log.

#include <string>

namespace gm {

// The shortest text that reads back to the same double ("0.25", "1.5e-07").
std::string shortest_text(double x);

// A limit of a filter as the user wrote it: the shortest text of the double, or of the single
// precision value when the limit is one (the 0.001 of "$MINMAF"'s default, not
// 0.0010000000474974513).
std::string limit_text(double x);

}  // namespace gm
