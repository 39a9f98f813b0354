#pragma once
// G = M M' in the run's layout, the corner blocks of G on the console, the M file when asked for,
// and what the adjustments need of G.

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

void product_phase(RunState& st, GLayout& layout, Console& console);

}  // namespace gm
