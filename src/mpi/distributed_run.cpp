/*
 * Runs a job through run_job's shared phases, with G and A11 held in a DistributedLayout over
 * grid.
 */
#include "mpi/distributed_run.hpp"

#include "app/run_phases.hpp"
#include "mpi/distributed_layout.hpp"

namespace gm {

void run_distributed(const JobRequest& job, const ProcessGrid& grid, Console& console) {
  DistributedLayout layout(grid);
  run_job(console, job, layout);
}

}  // namespace gm
