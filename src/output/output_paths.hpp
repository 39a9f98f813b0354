#pragma once
// The checks of the output names, made once the plan is known and before any input is read, so
// that a mistaken name fails in a second, not after the computing, and never destroys an input:
// no file an output writes is an input of the run or the parameter file (nor, in a part of a split
// run, a file the merge of the parts writes), no two outputs write one file, and every output can
// be made where it is named.

#include "config/run_plan.hpp"
#include "config/settings.hpp"
#include "output/output_plan.hpp"

namespace gm {

// Throws a Settings error naming the keywords (and the files) of the first fault found.
void check_output_paths(const Settings& s, const RunPlan& plan, const OutputPlan& outputs);

}  // namespace gm
