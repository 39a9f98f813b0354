// The tests of the distributed layout run on one process (ctest), and on several under mpirun:
// every process runs every test, each test's collective steps in the same order; only the first
// process reports.

#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "test_grid.hpp"

namespace gm::testing_support {

namespace {
std::unique_ptr<ProcessGrid> grid;
}  // namespace

const ProcessGrid& test_grid() {
  return *grid;
}

}  // namespace gm::testing_support

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  gm::testing_support::grid = std::make_unique<gm::ProcessGrid>();
  if (!gm::testing_support::grid->root()) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  int failed = RUN_ALL_TESTS();
  // Every process fails when one does.
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  gm::testing_support::grid.reset();
  MPI_Finalize();
  // The MPI library keeps memory of its own (and of plugins it unloads) to the end of the process,
  // which the leak checker would report as the test's at exit: the process ends here, without the
  // exit handlers (memory errors are still checked while the tests run).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(failed);
}
