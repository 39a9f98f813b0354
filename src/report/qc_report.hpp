#pragma once
// The quality-control report: one self-contained HTML page with inline SVG plots and the tables of
// what quality control found.

#include <string>

#include "qc/qc_results.hpp"

namespace gm {

}  // namespace gm
