/*
 * Provides the G-check phase, whose body leaves the state, layout and console untouched.
 */
#include "app/qc_phase.hpp"

namespace gm {

void g_check_phase(RunState&, GLayout&, Console&) {}

}  // namespace gm
