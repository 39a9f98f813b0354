#pragma once
// The rows of a matrix to be written, asked for in increasing order: a dense matrix, or rows that
// are made on demand (M, which is never held whole).

#include <cstdint>
#include <functional>
#include <vector>

#include "linalg/matrix.hpp"
#include "linalg/part_rows.hpp"

namespace gm {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual std::int64_t rows() const = 0;
  virtual std::int64_t cols() const = 0;
  // Row i as cols() contiguous values (from column i on when only the upper triangle was asked
  // for); valid until the next call. i must not decrease.
  virtual const double* row(std::int64_t i) = 0;
};

// Rows of a symmetric n x n matrix held as columns, row i being column i - rows.first of data at
// the columns cols: a whole dense matrix, or the block of rows a part of a split run holds (from
// its first row on when it writes the upper triangle only). Reading row i as a column is what the
// lower-triangle writers do (the matrix is exactly symmetric).
struct SymmetricBlock {
  const double* data = nullptr;
  std::int64_t n = 0;
  RowRange rows;
  RowRange cols;
  // Row i at columns cols.first .. cols.end - 1: element k at [k - cols.first].
  const double* row(std::int64_t i) const { return data + (i - rows.first) * cols.size(); }
  static SymmetricBlock whole(const Matrix& m) {
    return {m.data(), m.rows(), {0, m.rows()}, {0, m.rows()}};
  }
};

// The rows of a SymmetricBlock as a RowSource, row(i)[k] for k in cols (rows outside the block
// must not be asked for).
class SymmetricBlockRows final : public RowSource {
 public:
  explicit SymmetricBlockRows(const SymmetricBlock& b);
  std::int64_t rows() const override { return b_.n; }
  std::int64_t cols() const override { return b_.n; }
  const double* row(std::int64_t i) override;

 private:
  SymmetricBlock b_;
  std::vector<double> buf_;  // a row placed at its own columns, when the block holds fewer than n
};

// Rows made by a function that fills row i (cols values).
class FilledRows final : public RowSource {
 public:
  FilledRows(std::int64_t rows, std::int64_t cols, std::function<void(std::int64_t, double*)> fill);
  std::int64_t rows() const override { return rows_; }
  std::int64_t cols() const override { return cols_; }
  const double* row(std::int64_t i) override;

 private:
  std::int64_t rows_, cols_;
  std::function<void(std::int64_t, double*)> fill_;
  std::vector<double> buf_;
};

}  // namespace gm
