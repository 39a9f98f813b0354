#pragma once
// The processes of a distributed run as a BLACS grid of nprow x npcol (as square as possible,
// numbered row by row) over MPI_COMM_WORLD, and the collective steps every process takes together.

#include <cstdint>
#include <functional>
#include <vector>

namespace gm {

class ProcessGrid {
 public:
  // Every process of MPI_COMM_WORLD; MPI must be initialised.
  ProcessGrid();
  ~ProcessGrid();
  ProcessGrid(const ProcessGrid&) = delete;
  ProcessGrid& operator=(const ProcessGrid&) = delete;

  int context() const { return ictxt_; }
  int rank() const { return rank_; }
  int size() const { return size_; }
  bool root() const { return rank_ == 0; }
  int nprow() const { return nprow_; }
  int npcol() const { return npcol_; }
  int myrow() const { return myrow_; }
  int mycol() const { return mycol_; }
  int rank_at(int prow, int pcol) const;

  // Sums over every process, in place.
  void sum(std::vector<double>& v) const;
  double sum(double x) const;
  std::int64_t sum(std::int64_t x) const;
  // The smallest value over every process.
  int min(int x) const;
  std::int64_t min(std::int64_t x) const;
  // Broadcasts from the root.
  int broadcast(int x) const;

  // Runs step on the root alone (a file only the root writes); when it fails there, every process
  // stops: the root with the error, the others with a short one of their own (their console is
  // silent).
  void on_root(const std::function<void()>& step) const;

 private:
  int ictxt_ = -1;
  int rank_ = 0, size_ = 1;
  int nprow_ = 1, npcol_ = 1, myrow_ = 0, mycol_ = 0;
};

// The grid shape for p processes: nprow the largest divisor of p not above its square root.
void grid_shape(int p, int& nprow, int& npcol);

}  // namespace gm
