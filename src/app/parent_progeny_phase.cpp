/*
 * Gives parent_progeny_phase a body that leaves the run state and console as they are.
 */
#include "app/qc_phase.hpp"

namespace gm {

void parent_progeny_phase(RunState&, Console&) {}

}  // namespace gm
