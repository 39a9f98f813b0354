#pragma once
// G = M M', the corner blocks of G on the console, and the M file when asked for.

#include "app/run_state.hpp"
#include "textio/console.hpp"

namespace gm {

void product_phase(RunState& st, Console& console);

}  // namespace gm
