#pragma once
// An n x n matrix in the 2-D block-cyclic layout of ScaLAPACK: square blocks of nb, block (I, J)
// on process (I mod nprow, J mod npcol). Each process holds its blocks column-major in one local
// array (leading dimension lld), about 8 n^2 / P bytes.

#include <cstdint>
#include <vector>

#include "mpi/process_grid.hpp"

namespace gm {

class DistMatrix {
 public:
  DistMatrix() = default;
  // All local elements 0.0.
  DistMatrix(const ProcessGrid& grid, std::int64_t n, int nb, const char* name);

  std::int64_t n() const { return n_; }
  int nb() const { return nb_; }
  std::int64_t local_rows() const { return mloc_; }
  std::int64_t local_cols() const { return nloc_; }
  std::int64_t lld() const { return lld_; }
  const int* desc() const { return desc_; }
  double* data() { return data_.data(); }
  const double* data() const { return data_.data(); }
  double& local(std::int64_t i, std::int64_t j) {
    return data_[static_cast<std::size_t>(i + j * lld_)];
  }
  double local(std::int64_t i, std::int64_t j) const {
    return data_[static_cast<std::size_t>(i + j * lld_)];
  }
  // Global row (column) of local row i (column j), from 0.
  std::int64_t global_row(std::int64_t i) const { return global_of(i, myrow_, nprow_); }
  std::int64_t global_col(std::int64_t j) const { return global_of(j, mycol_, npcol_); }
  // The global rows (columns) this process holds, in local order.
  std::vector<std::int64_t> global_rows() const;
  std::vector<std::int64_t> global_cols() const;
  // Local columns a process of grid column pcol holds, and how many of them lie before global
  // column c.
  std::int64_t cols_of(int pcol) const;
  std::int64_t cols_before(int pcol, std::int64_t c) const;

  // Copies the strict upper triangle into the lower one (every process takes part).
  void mirror_upper();

  void release() {
    std::vector<double>().swap(data_);
    mloc_ = nloc_ = 0;
  }

 private:
  std::int64_t global_of(std::int64_t l, int me, int np) const {
    return ((l / nb_) * np + me) * nb_ + l % nb_;
  }
  std::int64_t n_ = 0;
  int nb_ = 1;
  int nprow_ = 1, npcol_ = 1, myrow_ = 0, mycol_ = 0;
  std::int64_t mloc_ = 0, nloc_ = 0, lld_ = 1;
  int desc_[9] = {};
  std::vector<double> data_;
};

// The block size of G for n animals on the grid: 64, smaller when n is so small that some process
// row or column would hold no block.
int block_size(std::int64_t n, const ProcessGrid& grid);

}  // namespace gm
