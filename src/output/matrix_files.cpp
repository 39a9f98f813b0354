#include "output/matrix_files.hpp"

#include "output/value_text.hpp"

#include <algorithm>
#include <charconv>

#include "textio/error.hpp"
#include "textio/fortran_edit.hpp"
#include "textio/free_format.hpp"
#include "textio/output_file.hpp"

namespace gm {
namespace {

void check_shape(const std::string& path, std::int64_t rows, std::int64_t cols, bool square,
                 const std::vector<std::int64_t>& idnum) {
  if ((square && rows != cols) || rows != static_cast<std::int64_t>(idnum.size())) {
    throw Error(ErrorKind::Inconsistent, "matrix file " + path + ": a matrix of " +
                                             std::to_string(rows) + " x " + std::to_string(cols) +
                                             " values for " + std::to_string(idnum.size()) +
                                             " animals");
  }
}

void write_free_format_elements(OutputFile& file, RowSource& rows,
                                const std::vector<std::int64_t>& idnum, RowRange range) {
  RecordAppender record(file.buffer());
  const std::int64_t n = rows.rows();
  for (std::int64_t i = range.first; i < range.end; ++i) {
    const double* row = rows.row(i);
    for (std::int64_t j = i; j < n; ++j) {
      record.begin();
      record.i64(idnum[static_cast<std::size_t>(i)]);
      record.i64(idnum[static_cast<std::size_t>(j)]);
      record.real(row[j]);
      record.end();
      file.flush_if_full();
    }
  }
}

void write_edited_elements(OutputFile& file, RowSource& rows,
                           const std::vector<std::int64_t>& idnum, const ValueFormat& format,
                           RowRange range) {
  std::string& out = file.buffer();
  const std::int64_t n = rows.rows();
  for (std::int64_t i = range.first; i < range.end; ++i) {
    const double* row = rows.row(i);
    for (std::int64_t j = i; j < n; ++j) {
      append_decimal(out, idnum[static_cast<std::size_t>(i)]);
      out.push_back(' ');
      append_decimal(out, idnum[static_cast<std::size_t>(j)]);
      out.push_back(' ');
      append_value(out, row[j], format);
      out.push_back('\n');
      file.flush_if_full();
    }
  }
}

}  // namespace

void write_triangular(const std::string& path, const Matrix& m,
                      const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                      double logdet) {
  MatrixRows rows(m, true);
  write_triangular(path, rows, idnum, kind, precision, logdet);
}

void write_triangular(const std::string& path, RowSource& m,
                      const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                      double logdet, RowRange range) {
  check_shape(path, m.rows(), m.cols(), true, idnum);
  if (range.size() == 0 && range.first == 0) range = {0, m.rows()};
  OutputFile file(path);
  if (kind == TriangularKind::Inverse && range.first == 0) {
    RecordAppender header(file.buffer());
    header.begin();
    header.i32(0);
    header.i32(0);
    header.real(logdet);
    header.end();
  }
  if (precision == 0) {
    write_free_format_elements(file, m, idnum, range);
  } else if (precision >= 1 && precision <= 99) {
    write_edited_elements(file, m, idnum, value_format(kind, precision), range);
  }
  file.commit();
}

void write_square(const std::string& path, const Matrix& m,
                  const std::vector<std::int64_t>& idnum) {
  check_shape(path, m.rows(), m.cols(), true, idnum);
  MatrixRows rows(m, false);
  write_rows(path, rows, idnum);
}

void write_rows(const std::string& path, RowSource& rows, const std::vector<std::int64_t>& idnum) {
  check_shape(path, rows.rows(), rows.cols(), false, idnum);
  OutputFile file(path);
  RecordAppender record(file.buffer());
  const std::int64_t nrows = rows.rows(), n = rows.cols();
  for (std::int64_t i = 0; i < nrows; ++i) {
    const double* row = rows.row(i);
    record.begin();
    record.i64(idnum[static_cast<std::size_t>(i)]);
    for (std::int64_t j = 0; j < n; ++j) {
      record.real(row[j]);
      // A record of a large G is long: keep the buffer near its block size.
      if ((j & 1023) == 1023) file.flush_if_full();
    }
    record.end();
    file.flush_if_full();
  }
  file.commit();
}

}  // namespace gm
