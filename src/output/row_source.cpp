/*
 * Presents three holdings of a matrix as the forward-only RowSource: a column-major dense matrix
 * copied a block of rows at a time into a row-major buffer, a symmetric block read column as row,
 * and rows filled by a function into one reused buffer.
 */
#include "output/row_source.hpp"

#include <algorithm>
#include <utility>

#include "textio/error.hpp"

namespace gm {

MatrixRows::MatrixRows(const Matrix& m, bool upper)
    : m_(m), upper_(upper), buf_(static_cast<std::size_t>(kBlock * m.cols())) {}

const double* MatrixRows::row(std::int64_t i) {
  // A row past the loaded block loads the block that starts at it; a row before begin_ is never
  // reloaded, so rows must not decrease.
  if (i >= end_) load(i);
  return buf_.data() + (i - begin_) * m_.cols();
}

void MatrixRows::load(std::int64_t first_row) {
  const std::int64_t n = m_.cols();
  begin_ = first_row;
  end_ = std::min(first_row + kBlock, m_.rows());
  const std::int64_t count = end_ - begin_;
  for (std::int64_t j = upper_ ? first_row : 0; j < n; ++j) {
    const double* column = m_.data() + j * m_.rows() + begin_;
    for (std::int64_t r = 0; r < count; ++r) buf_[static_cast<std::size_t>(r * n + j)] = column[r];
  }
}

SymmetricBlockRows::SymmetricBlockRows(const SymmetricBlock& b) : b_(b) {
  if (b.cols.size() < b.n) {
    allocate("row buffer", [&] { buf_.resize(static_cast<std::size_t>(b.n)); });
  }
}

const double* SymmetricBlockRows::row(std::int64_t i) {
  const double* held = b_.row(i);
  if (buf_.empty()) return held;
  // The held columns always land at the same offsets, so the rest of the buffer keeps the zeros
  // from its resize.
  std::copy(held, held + b_.cols.size(), buf_.begin() + b_.cols.first);
  return buf_.data();
}

FilledRows::FilledRows(std::int64_t rows, std::int64_t cols,
                       std::function<void(std::int64_t, double*)> fill)
    : rows_(rows), cols_(cols), fill_(std::move(fill)) {
  allocate("row buffer", [&] { buf_.resize(static_cast<std::size_t>(cols_)); });
}

const double* FilledRows::row(std::int64_t i) {
  fill_(i, buf_.data());
  return buf_.data();
}

}  // namespace gm
