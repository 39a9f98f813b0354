#include "mpi/distributed_run.hpp"

#include "app/run_phases.hpp"
#include "mpi/distributed_layout.hpp"

namespace gm {

void run_distributed(const std::string& parfile, const ProcessGrid& grid, Console& console) {
  DistributedLayout layout(grid);
  run_job(console, parfile, layout);
}

}  // namespace gm
