#pragma once
// The process grid of the test program (every process of the mpirun that started it, or this
// process alone), made once after MPI starts and ended before it stops.

#include "mpi/process_grid.hpp"

namespace gm::testing_support {

const ProcessGrid& test_grid();

}  // namespace gm::testing_support
