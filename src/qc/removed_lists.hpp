#pragma once
// The files of what the quality-control filters removed: one line per marker or animal, with the
// reason and the statistic that failed its limit.

#include <string>

#include "qc/qc_results.hpp"

namespace gm {

// Appends the text of the removed-marker file.
void removed_markers_text(const QcResults& qc, std::string& out);
// Appends the text of the removed-animal file.
void removed_animals_text(const QcResults& qc, std::string& out);

}  // namespace gm
