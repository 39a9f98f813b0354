#pragma once
// The single-step matrices: the inverse of A22 (the pedigree block of the genotyped animals, A11
// here) and tau * G-inverse - omega * A22-inverse, written where the output plan asks.

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

// Runs after the inverse of G when either file is asked for; A11 is not needed again, so A22's
// inverse takes its store.
void single_step_phase(RunState& st, GLayout& layout, Console& console);

}  // namespace gm
