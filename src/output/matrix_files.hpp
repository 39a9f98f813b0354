#pragma once
// The matrix files: G and its inverse triangular (free-format records, or the G-edit value format
// for precisions 1..99) and n x n, M row by row, A and A11 in fixed columns.

#include <cstdint>
#include <string>
#include <vector>

#include "linalg/matrix.hpp"
#include "linalg/part_rows.hpp"
#include "output/row_blocks.hpp"
#include "output/row_source.hpp"
#include "output/value_text.hpp"

namespace gm {

// One record per element on and above the diagonal, row by row. The inverse kind starts with the
// header record 0, 0, logdet. precision 0: free-format records; 1..99: "id id value" with the
// value formatted by the G-edit format (G: w = p + 6, d = p, e = 2; inverse: w = p + 9, d = p,
// e = 3), the field widened beyond 22 characters when w needs it; any other precision: no element
// records. Returns the content hash of the file written (as each writer of a part's files does).
std::string write_triangular(const std::string& path, const Matrix& m,
                             const std::vector<std::int64_t>& idnum, TriangularKind kind,
                             int precision, double logdet);

// The same records from rows given from their diagonal on (upper_rows.row(i)[j] for j >= i), for
// the rows of range only (all when empty): a part of a split run writes its own rows, and only the
// part holding row 0 writes the inverse's header, so that the parts concatenate into the file.
std::string write_triangular(const std::string& path, RowSource& upper_rows,
                             const std::vector<std::int64_t>& idnum, TriangularKind kind,
                             int precision, double logdet, RowRange range = {});

// The same records from any feed of rows (the rows it writes: all, or a part's); names, when
// given, stand in place of the new IDs (the animals' original IDs).
std::string write_triangular(const std::string& path, const RowFeed& rows,
                             const std::vector<std::int64_t>& idnum, TriangularKind kind,
                             int precision, double logdet,
                             const std::vector<std::string>* names = nullptr);

// One free-format record per animal: its ID and its row of the matrix (80-column rule).
void write_square(const std::string& path, const Matrix& m, const std::vector<std::int64_t>& idnum);
// The same records for rows of any width (the M file).
void write_rows(const std::string& path, RowSource& rows, const std::vector<std::int64_t>& idnum);
void write_rows(const std::string& path, const RowFeed& rows,
                const std::vector<std::int64_t>& idnum,
                const std::vector<std::string>* names = nullptr);

// The A and A11 files: one line per row, each value as an F6.3 field, no separator, no label.
void write_a_file(const std::string& path, const Matrix& a);
void write_a_file(const std::string& path, RowSource& rows);
void write_a_file(const std::string& path, const RowFeed& rows);

}  // namespace gm
