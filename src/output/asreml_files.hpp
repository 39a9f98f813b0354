#pragma once
// Positional files as mixed-model software of the ASReml family reads them: "row column value" per
// line, the lower triangle row by row (row >= column, columns ascending), every diagonal present,
// rows and columns the 1-based positions in G order. An inverse starts with the qualifier line
// "!LDET <log-determinant>" when the log-determinant is known. The order file lists, per position,
// the position, the marker-file ID and the new ID.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linalg/matrix.hpp"
#include "output/row_blocks.hpp"
#include "output/value_text.hpp"

namespace gm {

// m must be symmetric. precision 0: each value as the shortest text that reads back exactly;
// 1..99: the G-edit layout of the G or inverse file of that precision.
// Only the rows the feed writes are written (a part of a split run: the "!LDET" line belongs to the
// part holding row 0). Returns the file's content hash.
std::string write_positional(const std::string& path, const RowFeed& m, TriangularKind kind,
                             int precision, std::optional<double> ldet);

// The lines of the positions of rows (all when empty). Returns the file's content hash.
std::string write_positional_order(const std::string& path, const std::vector<std::string>& idori,
                                   const std::vector<std::int64_t>& idnum, RowRange rows = {});

}  // namespace gm
