#pragma once
// The G and G-inverse files: triangular (free-format records, or the G-edit value format for
// precisions 1..99) and n x n.

#include <cstdint>
#include <string>
#include <vector>

#include "linalg/matrix.hpp"

namespace gm {

enum class TriangularKind { G, Inverse };

// One record per element on and above the diagonal, row by row. The inverse kind starts with the
// header record 0, 0, logdet. precision 0: free-format records; 1..99: "id id value" with the
// value formatted by the G-edit format (G: w = p + 6, d = p, e = 2; inverse: w = p + 9, d = p,
// e = 3), the field widened beyond 22 characters when w needs it; any other precision: no element
// records.
void write_triangular(const std::string& path, const Matrix& m,
                      const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                      double logdet);

// One free-format record per animal: its ID and its row of the matrix (80-column rule).
void write_square(const std::string& path, const Matrix& m, const std::vector<std::int64_t>& idnum);

}  // namespace gm
