#pragma once
// gmatrix-mpi under mpirun in a test directory, and the comparison of its files and log with those
// of the one-process gmatrix on the same inputs.

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"

namespace gm::e2e {

// Runs gmatrix-mpi on np processes in dir with the command-line arguments args (as typed in a
// shell); the closing line of resources is taken out of standard error into r.resources.
RunResult run_mpi(const Workdir& dir, int np, const std::string& args = "");

// Token by token: text equal, numbers within 1e-10 relative (absolute 1e-13 near 0), since the
// distributed sums run in another order.
::testing::AssertionResult agree(const std::string& what, const std::string& one,
                                 const std::string& mpi);

// The log without timing values and without the process-grid line.
std::string comparable_log(const std::string& log);

}  // namespace gm::e2e
