#pragma once
// The run: the phases in their fixed order, from "par.dat" to the closing line.

#include "textio/console.hpp"

namespace gm {

// Runs every phase; throws gm::Error on any failure.
void run(Console& console);

}  // namespace gm
