#pragma once
// The dense matrix of every phase: column-major (the row index varies fastest), leading dimension
// equal to the number of rows, indices from 0.

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "linalg/zeroed_memory.hpp"
#include "support/error.hpp"

namespace gm {

// Storage that comes zeroed (allocate_zeroed), so that a new matrix is not written once with zeros
// by one thread.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = allocate_zeroed(count * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t count) noexcept { free_zeroed(p, count * sizeof(T)); }
  // Value-initialised elements are the zeros the storage came with.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) noexcept { return true; }
};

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
