#pragma once
// Adjusting G: the plan from G's statistics, the regression and summary lines, the steps applied
// to G, the rescaling line, the timing line and " G-matrix has been built successfully".

#include "config/run_plan.hpp"
#include "linalg/matrix.hpp"
#include "output/console_reports.hpp"
#include "relmat/adjust_g.hpp"
#include "textio/console.hpp"

namespace gm {

// ped may be null when no pedigree was read.
void adjust_phase(Matrix& g, const RunPlan& plan, const PedigreeBlocks* ped,
                  const RunSummary& summary, Console& console);

}  // namespace gm
