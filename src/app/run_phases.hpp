#pragma once
// The run: from the parameter file to the closing line, the phases in their fixed order over the
// layout of G that the program chose (the whole matrix, a part's rows, or the processes of a
// distributed run).

#include "app/job_request.hpp"
#include "app/layouts/g_layout.hpp"
#include "support/console.hpp"

namespace gm {

// Loads the settings of the parameter file and the command line's "--set" options, echoes them,
// checks the plan against what the layout can make and the names of the outputs against the inputs,
// then runs every phase; throws gm::Error on any failure (naming the outputs written before it).
void run_job(Console& console, const JobRequest& job, GLayout& layout);

}  // namespace gm
