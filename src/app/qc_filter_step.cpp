#include "app/qc_phase.hpp"

namespace gm {

void qc_filter_step(RunState&, Console&) {}

}  // namespace gm
