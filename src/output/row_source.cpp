#include "output/row_source.hpp"

#include <algorithm>
#include <utility>

#include "support/error.hpp"

namespace gm {

SymmetricBlockRows::SymmetricBlockRows(const SymmetricBlock& b) : b_(b) {
  if (b.cols.size() < b.n) {
    allocate("row buffer", [&] { buf_.resize(static_cast<std::size_t>(b.n)); });
  }
}

const double* SymmetricBlockRows::row(std::int64_t i) {
  const double* held = b_.row(i);
  if (buf_.empty()) return held;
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
