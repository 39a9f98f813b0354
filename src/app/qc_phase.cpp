/*
 * Defines the quality-control phases as doing nothing, leaving the run unchanged.
 */
#include "app/qc_phase.hpp"

namespace gm {

void qc_filter_step(RunState&, Console&) {}

void parent_progeny_phase(RunState&, Console&) {}

void g_check_phase(RunState&, GLayout&, Console&) {}

void qc_output_phase(RunState&, GLayout&, Console&) {}

}  // namespace gm
