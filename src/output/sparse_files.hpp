#pragma once
// The sparse positional file of a symmetric matrix such as A-inverse: "row column value" per line
// for each stored element of the lower triangle (row >= column), rows ascending and columns
// ascending within a row, rows and columns the animals' IDs. The qualifier line
// "!LDET <log-determinant>" comes first when the log-determinant is given (that of the matrix the
// file holds the inverse of, as in the .giv files). Values are the shortest text that reads back
// to the same double.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linalg/sparse_lower.hpp"

namespace gm {

// ids[r]: the ID written for row and column r. Returns the file's content hash.
std::string write_sparse_lower(const std::string& path, const SparseLower& m,
                               const std::vector<std::int64_t>& ids, std::optional<double> ldet);

}  // namespace gm
