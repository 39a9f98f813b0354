#pragma once
// Adjusting G: the plan from the statistics of G and A11, the regression and summary lines, the
// steps applied to G in the run's layout, the rescaling line, the timing line and " G-matrix has
// been built successfully".

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "output/console_reports.hpp"
#include "support/console.hpp"

namespace gm {

void adjust_phase(RunState& st, GLayout& layout, const RunSummary& summary, Console& console);

}  // namespace gm
