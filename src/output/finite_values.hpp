#pragma once
// Every value a run writes is finite. An infinity or a NaN in a matrix comes from settings that
// scale it or add to it beyond the range of doubles (about 1.8E+308), and written as text it would
// read back as garbage or not at all: the run stops before the matrix's files are written, with
// an error naming the settings that make that matrix. The binary GRM files hold single-precision
// numbers, so for them every value must also lie within kSingleMax. The writers get their values
// through write_outputs and write_part_outputs (output_plan.hpp), which check each matrix before
// its first file: a dense matrix or a part's block whole, rows made on demand as they are made (the
// file is then a temporary one, removed by the error); the distributed run checks its blocks on
// every process before the root writes.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "output/output_plan.hpp"
#include "output/row_source.hpp"

namespace gm {

// A value that is not finite, at row and col (from 0) of its matrix; -1 when the place is unknown.
struct NonFinite {
  std::int64_t row = -1;
  std::int64_t col = -1;
  double value = 0.0;
};

// The first element, column by column, of the rows x cols block at data (leading dimension ld)
// that is not finite, or whose magnitude passes limit.
std::optional<NonFinite> first_non_finite(const double* data, std::int64_t rows, std::int64_t cols,
                                          std::int64_t ld,
                                          double limit = std::numeric_limits<double>::max());

// The largest magnitude of the binary GRM files, which hold single-precision numbers: a larger
// value would be written as an infinity.
inline constexpr double kSingleMax = std::numeric_limits<float>::max();

// The error of a matrix of kind that holds a value that is not finite (or above kSingleMax, for
// the binary GRM files, when single): where (with the animals of ids, when given), and which
// settings to change.
[[noreturn]] void non_finite_values(MatrixKind kind, const NonFinite& at,
                                    const std::vector<std::int64_t>* ids, bool single = false);

// The rows of another source, each checked as it is handed on (from column i on when upper).
class FiniteRows final : public RowSource {
 public:
  FiniteRows(RowSource& rows, bool upper, MatrixKind kind, const std::vector<std::int64_t>* ids)
      : rows_(rows), upper_(upper), kind_(kind), ids_(ids) {}
  std::int64_t rows() const override { return rows_.rows(); }
  std::int64_t cols() const override { return rows_.cols(); }
  const double* row(std::int64_t i) override;

 private:
  RowSource& rows_;
  bool upper_;
  MatrixKind kind_;
  const std::vector<std::int64_t>* ids_;
};

}  // namespace gm
