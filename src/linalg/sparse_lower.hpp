#pragma once
// The lower triangle (column <= row) of a symmetric sparse matrix, stored row by row: the
// elements of row r are col[k], value[k] for k in [start[r], start[r + 1]), columns ascending.
// Memory of the order of the elements, for matrices such as A-inverse whose rows hold a few
// elements each.

#include <cstdint>
#include <vector>

namespace gm {

struct SparseLower {
  std::vector<std::int64_t> start{0};  // n + 1 offsets
  std::vector<std::int32_t> col;
  std::vector<double> value;
  std::int64_t n() const { return static_cast<std::int64_t>(start.size()) - 1; }
  std::int64_t nnz() const { return static_cast<std::int64_t>(col.size()); }
};

}  // namespace gm
