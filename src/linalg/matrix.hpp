#pragma once
// The dense matrix of every phase: column-major (the row index varies fastest), leading dimension
// equal to the number of rows, indices from 0.

#include <cstdint>
#include <string>
#include <vector>

#include "linalg/zeroed_memory.hpp"
#include "support/error.hpp"

namespace gm {

class Matrix {
 public:
  Matrix() = default;
  // All elements 0.0. name is the array's name in the allocation-failure line.
  Matrix(std::int64_t rows, std::int64_t cols, const std::string& name = "matrix")
      : rows_(rows), cols_(cols) {
    const auto count = static_cast<std::size_t>(rows * cols);
    try {
      data_ = Storage(count);
    } catch (const std::bad_alloc&) {
      throw_allocation_failure(name, count * sizeof(double));
    } catch (const std::length_error&) {
      throw_allocation_failure(name, count * sizeof(double));
    }
  }

  std::int64_t rows() const { return rows_; }
  std::int64_t cols() const { return cols_; }
  bool empty() const { return data_.empty(); }
  double* data() { return data_.data(); }
  const double* data() const { return data_.data(); }
  double& operator()(std::int64_t i, std::int64_t j) {
    return data_[static_cast<std::size_t>(i + j * rows_)];
  }
  double operator()(std::int64_t i, std::int64_t j) const {
    return data_[static_cast<std::size_t>(i + j * rows_)];
  }
  // Frees the storage (the phase order says when an array is no longer needed).
  void release() {
    Storage().swap(data_);
    rows_ = cols_ = 0;
  }

 private:
  using Storage = std::vector<double, ZeroedAllocator<double>>;
  std::int64_t rows_ = 0;
  std::int64_t cols_ = 0;
  Storage data_;
};

}  // namespace gm
