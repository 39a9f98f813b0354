#pragma once
// The distributed run: the phases of the one-process run in the same order on every process of
// the grid, G and A11 in the block-cyclic layout, the log from the root alone.

#include "app/job_request.hpp"
#include "mpi/process_grid.hpp"
#include "support/console.hpp"

namespace gm {

// Runs every phase with the parameter file and options of job; throws gm::Error on any failure (the
// same on every process when the failure is one of the data).
void run_distributed(const JobRequest& job, const ProcessGrid& grid, Console& console);

}  // namespace gm
