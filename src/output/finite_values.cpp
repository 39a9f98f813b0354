/*
 * Finds values beyond a magnitude limit and turns the first one into an error naming the matrix,
 * where the value is and what to change. first_non_finite scans the columns of a column-major
 * block in parallel for the lowest bad column, then scans that one column serially for its row;
 * FiniteRows checks each row as it is handed out. Both end in non_finite_values, which always
 * throws.
 */
#include "output/finite_values.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "output/output_kinds.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

std::string text_of(double x) {
  char text[32];
  // std::to_chars with no format gives the shortest text that reads back to the same double, which
  // fits well within 32 characters.
  const auto res = std::to_chars(text, text + sizeof text, x);
  return std::string(text, res.ptr);
}

bool within(const double* col, std::int64_t rows, double limit) {
  // One comparison per value, which the compiler vectorises: NaN fails it too.
  bool all = true;
  for (std::int64_t i = 0; i < rows; ++i) all &= std::fabs(col[i]) <= limit;
  return all;
}

bool finite_column(const double* col, std::int64_t rows) {
  // With the largest double as the limit, only infinities and NaN fail.
  return within(col, rows, std::numeric_limits<double>::max());
}

}  // namespace

std::optional<NonFinite> first_non_finite(const double* data, std::int64_t rows, std::int64_t cols,
                                          std::int64_t ld, double limit) {
  // first = cols means none found; each thread's private copy starts at the largest value, so j <
  // first skips a thread's later columns once it has found one, and the min reduction keeps the
  // lowest bad column.
  std::int64_t first = cols;
#pragma omp parallel for schedule(static) reduction(min : first)
  for (std::int64_t j = 0; j < cols; ++j) {
    if (j < first && !within(data + j * ld, rows, limit)) first = j;
  }
  if (first == cols) return std::nullopt;
  const double* col = data + first * ld;
  // Repeats the same comparison as within to find the row in that column.
  for (std::int64_t i = 0; i < rows; ++i) {
    if (!(std::fabs(col[i]) <= limit)) return NonFinite{i, first, col[i]};
  }
  return std::nullopt;
}

void non_finite_values(MatrixKind kind, const NonFinite& at, const std::vector<std::int64_t>* ids,
                       bool single) {
  const OutputKindFacts& o = facts_of(kind);
  std::string where;
  // A negative row or column leaves the place out of the message.
  if (at.row >= 0 && at.col >= 0) {
    // IDs name the place only when both indices fall inside ids; otherwise the 1-based position is
    // used, e.g. row 0, column 4 gives " in row 1, column 5".
    if (ids != nullptr && at.row < static_cast<std::int64_t>(ids->size()) &&
        at.col < static_cast<std::int64_t>(ids->size())) {
      where = " for animals " + std::to_string((*ids)[static_cast<std::size_t>(at.row)]) + " and " +
              std::to_string((*ids)[static_cast<std::size_t>(at.col)]);
    } else {
      where = " in row " + std::to_string(at.row + 1) + ", column " + std::to_string(at.col + 1);
    }
  }
  std::string what = o.what != nullptr ? o.what : "a matrix";
  // Capitalises the description so the message can start with it; what must not be empty.
  what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
  const char* range = single ? "the single-precision numbers of the binary GRM files (3.4E+38)"
                             : "floating-point numbers (about 1.8E+308)";
  std::string message = what + " holds a value beyond the range of " + range + ": " +
                        text_of(at.value) + where + "; none of its files is written. ";
  if (o.settings != nullptr) {
    message += std::string("The values of ") + o.settings +
               " take it there: give them values of a sensible size";
  } else {
    message += "It comes from the pedigree alone: check the pedigree file";
  }
  throw Error(ErrorKind::Degenerate, message);
}

const double* FiniteRows::row(std::int64_t i) {
  const double* values = rows_.row(i);
  // With upper set, only row i's values from the diagonal on are checked; e.g. i = 3 checks
  // columns 3 to n - 1.
  const std::int64_t from = upper_ ? i : 0;
  // The vectorised test passes almost always; the per-value loop runs only after a failure, to
  // find the column for the message.
  if (finite_column(values + from, cols() - from)) return values;
  for (std::int64_t j = from; j < cols(); ++j) {
    if (!std::isfinite(values[j])) non_finite_values(kind_, {i, j, values[j]}, ids_);
  }
  return values;
}

}  // namespace gm
