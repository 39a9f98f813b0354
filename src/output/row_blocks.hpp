#pragma once
// The rows of a matrix file made on every thread: the rows are cut into blocks of about the same
// number of values, each worker copies a block of rows into a buffer of its own and formats it
// into a text buffer of its own, and the texts are written in row order. The file is the same
// byte for byte whatever the number of threads, and only a block per worker is held at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linalg/matrix.hpp"
#include "linalg/part_rows.hpp"
#include "output/row_source.hpp"
#include "textio/output_file.hpp"

namespace gm {

// The rows [first, end) of a matrix packed one after the other, each from its lead column on:
// column i in the upper triangle, else column 0.
class RowBlock {
 public:
  std::int64_t first() const { return first_; }
  std::int64_t end() const { return end_; }
  std::int64_t cols() const { return cols_; }
  std::int64_t lead(std::int64_t i) const { return upper_ ? i : 0; }
  // The values of row i for the columns lead(i) .. cols() - 1.
  const double* row(std::int64_t i) const {
    return values_.data() + start_[static_cast<std::size_t>(i - first_)];
  }

  // From a column-major matrix; blocks of one matrix may be loaded on several threads at once.
  void load(const Matrix& m, bool upper, std::int64_t first, std::int64_t end);
  // From rows that are asked for in increasing order (one block at a time, in row order).
  void load(RowSource& rows, bool upper, std::int64_t first, std::int64_t end);

 private:
  void shape(std::int64_t cols, bool upper, std::int64_t first, std::int64_t end);
  std::int64_t first_ = 0, end_ = 0, cols_ = 0;
  bool upper_ = false;
  std::vector<double> values_;
  std::vector<std::size_t> start_;
};

// Where the rows come from: a dense matrix (read by every worker), or a source of rows in
// increasing order (read on the calling thread only).
// Only the rows of range are written when it is not empty (a part of a split run).
struct RowFeed {
  const Matrix* dense = nullptr;
  RowSource* rows = nullptr;
  RowRange range = {};
  std::int64_t nrows() const { return dense != nullptr ? dense->rows() : rows->rows(); }
  std::int64_t ncols() const { return dense != nullptr ? dense->cols() : rows->cols(); }
  RowRange written() const { return range.size() > 0 ? range : RowRange{0, nrows()}; }
  // Row i of a symmetric matrix up to its diagonal at least: a dense matrix's column i (any
  // thread), else the source's row (in increasing order, on one thread).
  const double* symmetric_row(std::int64_t i) const {
    return dense != nullptr ? dense->data() + i * dense->rows() : rows->row(i);
  }
};

// Formats the rows of feed (from the diagonal on when upper) block by block with format, which
// appends the text of a block's rows to its string, and writes the texts to file in row order
// after what the file already holds.
using BlockFormat = std::function<void(const RowBlock&, std::string&)>;
void write_row_blocks(OutputFile& file, const RowFeed& feed, bool upper, const BlockFormat& format);

// The first row of each block of about target values (a row is never split) of the rows of
// range, then range.end.
std::vector<std::int64_t> row_block_bounds(RowRange range, std::int64_t cols, bool upper,
                                           std::int64_t target);

}  // namespace gm
