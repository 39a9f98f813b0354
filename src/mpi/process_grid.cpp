/*
 * Builds the BLACS process grid over MPI_COMM_WORLD in the shape grid_shape picks and wraps the
 * MPI collectives the run takes together: vector and scalar sums, minimums, a broadcast from rank
 * 0, and on_root, which runs a step on rank 0 alone and then broadcasts whether it failed. All of
 * these collectives need every process to call them in the same order, or the job waits for ever.
 */
#include "mpi/process_grid.hpp"

#include <mpi.h>

#include <cmath>

#include "mpi/scalapack.hpp"
#include "support/error.hpp"

namespace gm {

// Example: p = 12 tries r = 1, 2, 3, all divisors, so nprow = 3 and npcol = 4; a prime p such as 7
// gives a 1 x 7 grid.
void grid_shape(int p, int& nprow, int& npcol) {
  nprow = 1;
  for (int r = 1; r * r <= p; ++r) {
    if (p % r == 0) nprow = r;
  }
  npcol = p / nprow;
}

ProcessGrid::ProcessGrid() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
  grid_shape(size_, nprow_, npcol_);
  // What 0 fetches the default system context, which Cblacs_gridinit then replaces with the
  // context of the new row-major grid.
  Cblacs_get(0, 0, &ictxt_);
  Cblacs_gridinit(&ictxt_, "Row", nprow_, npcol_);
  Cblacs_gridinfo(ictxt_, &nprow_, &npcol_, &myrow_, &mycol_);
}

ProcessGrid::~ProcessGrid() {
  // ictxt_ starts at -1, so the grid is left only when a context was obtained.
  if (ictxt_ >= 0) Cblacs_gridexit(ictxt_);
}

int ProcessGrid::rank_at(int prow, int pcol) const {
  return Cblacs_pnum(ictxt_, prow, pcol);
}

void ProcessGrid::sum(std::vector<double>& v) const {
  // Every process must pass a vector of the same size; afterwards each holds the elementwise sum.
  MPI_Allreduce(MPI_IN_PLACE, v.data(), static_cast<int>(v.size()), MPI_DOUBLE, MPI_SUM,
                MPI_COMM_WORLD);
}

double ProcessGrid::sum(double x) const {
  MPI_Allreduce(MPI_IN_PLACE, &x, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
  return x;
}

std::int64_t ProcessGrid::sum(std::int64_t x) const {
  // Goes through long long so that the buffer matches MPI_LONG_LONG whatever type std::int64_t is.
  long long v = x;
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
  return v;
}

int ProcessGrid::min(int x) const {
  MPI_Allreduce(MPI_IN_PLACE, &x, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return x;
}

std::int64_t ProcessGrid::min(std::int64_t x) const {
  long long v = x;
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
  return v;
}

int ProcessGrid::broadcast(int x) const {
  MPI_Bcast(&x, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return x;
}

// Each process makes exactly one broadcast per call: the root sends 1 before rethrowing, or 0 at
// the end, matching the one the others wait in.
void ProcessGrid::on_root(const std::function<void()>& step) const {
  int failed = 0;
  if (root()) {
    try {
      step();
    } catch (...) {
      broadcast(1);
      throw;
    }
  }
  failed = broadcast(failed);
  if (failed != 0) {
    // Only the other processes reach this throw; the root leaves by rethrowing its own error.
    throw Error(ErrorKind::Io, "stopped: the root process failed (its message is on the log)");
  }
}

}  // namespace gm
