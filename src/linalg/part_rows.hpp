#pragma once
// Row blocks of a symmetric matrix for runs split into parts: part i of k holds a contiguous range
// of rows, and the k ranges cut the stored triangle into pieces of nearly equal element counts, so
// that every part costs about the same.

#include <cstdint>

namespace gm {

// Rows first .. end - 1.
struct RowRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::int64_t size() const { return end - first; }
  bool holds(std::int64_t i) const { return i >= first && i < end; }
};

// Which elements of each row a part computes: from the diagonal on (upper), up to the diagonal
// (lower), or the whole row (both).
enum class RowSpan { Upper, Lower, Both };

// The columns that rows need of an n x n matrix: from the first row on (upper), up to the last
// (lower), or all.
RowRange span_columns(RowRange rows, std::int64_t n, RowSpan span);

// The rows of part index (1 .. count) of an n x n matrix. Every part holds at least one row when
// count <= n; the ranges of parts 1 .. count follow each other and cover 0 .. n - 1.
RowRange part_rows(std::int64_t n, std::int64_t count, std::int64_t index, RowSpan span);

}  // namespace gm
