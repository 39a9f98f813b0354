#pragma once
// The sparse positional file of a symmetric matrix such as A-inverse: "row column value" per line
// for each stored element of the lower triangle (row >= column), rows ascending and columns
// ascending within a row, rows and columns the animals' IDs. The qualifier line
// "!LDET <log-determinant>" comes first when the log-determinant is given (that of the matrix the
// file holds the inverse of, as in the .giv files), then any other "!NAME value" lines. Values are
// the shortest text that reads back to the same double.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linalg/sparse_lower.hpp"

namespace gm {

// A dense symmetric block added to the sparse matrix (H-inverse: tau G-inverse - omega
// A22-inverse at the genotyped animals). Row and column k of the block are row and column at[k]
// of the sparse matrix (all different); row(k) gives the block's row k, at.size() values, valid
// until the next call. The rows are asked for in increasing order of their places at[k].
struct DenseBlock {
  const std::vector<std::int32_t>* at = nullptr;
  std::function<const double*(std::int64_t)> row;
};

// ids[r]: the ID written for row and column r; names[r] in its place when given (the animals'
// original IDs), right-justified as in the triangular files (id_fields.hpp). With a block, the rows
// and columns of the block hold every element of the block (dense), each stored element of m that
// falls there added to it once; the others are m's. Returns the file's content hash.
std::string write_sparse_lower(const std::string& path, const SparseLower& m,
                               const std::vector<std::int64_t>& ids, std::optional<double> ldet,
                               const std::vector<std::pair<std::string, double>>& qualifiers = {},
                               const DenseBlock* block = nullptr,
                               const std::vector<std::string>* names = nullptr);

}  // namespace gm
