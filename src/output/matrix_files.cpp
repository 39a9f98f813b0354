#include "output/matrix_files.hpp"

#include "output/row_blocks.hpp"
#include "output/value_text.hpp"
#include "textio/error.hpp"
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

void free_format_elements(const RowBlock& block, const std::vector<std::int64_t>& idnum,
                          std::string& out) {
  RecordAppender record(out);
  const std::int64_t n = block.cols();
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const double* row = block.row(i);
    for (std::int64_t j = i; j < n; ++j) {
      record.begin();
      record.i64(idnum[static_cast<std::size_t>(i)]);
      record.i64(idnum[static_cast<std::size_t>(j)]);
      record.real(row[j - i]);
      record.end();
    }
  }
}

void edited_elements(const RowBlock& block, const std::vector<std::int64_t>& idnum,
                     const ValueFormat& format, std::string& out) {
  const std::int64_t n = block.cols();
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const double* row = block.row(i);
    for (std::int64_t j = i; j < n; ++j) {
      append_decimal(out, idnum[static_cast<std::size_t>(i)]);
      out.push_back(' ');
      append_decimal(out, idnum[static_cast<std::size_t>(j)]);
      out.push_back(' ');
      append_value(out, row[j - i], format);
      out.push_back('\n');
    }
  }
}

void id_rows(const RowBlock& block, const std::vector<std::int64_t>& idnum, std::string& out) {
  RecordAppender record(out);
  const std::int64_t n = block.cols();
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const double* row = block.row(i);
    record.begin();
    record.i64(idnum[static_cast<std::size_t>(i)]);
    for (std::int64_t j = 0; j < n; ++j) record.real(row[j]);
    record.end();
  }
}

void triangular(const std::string& path, const RowFeed& feed,
                const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                double logdet) {
  check_shape(path, feed.nrows(), feed.ncols(), true, idnum);
  OutputFile file(path);
  if (kind == TriangularKind::Inverse) {
    RecordAppender header(file.buffer());
    header.begin();
    header.i32(0);
    header.i32(0);
    header.real(logdet);
    header.end();
  }
  if (precision == 0) {
    write_row_blocks(file, feed, true, [&](const RowBlock& block, std::string& out) {
      free_format_elements(block, idnum, out);
    });
  } else if (precision >= 1 && precision <= 99) {
    const ValueFormat format = value_format(kind, precision);
    write_row_blocks(file, feed, true, [&](const RowBlock& block, std::string& out) {
      edited_elements(block, idnum, format, out);
    });
  }
  file.commit();
}

void square(const std::string& path, const RowFeed& feed, const std::vector<std::int64_t>& idnum) {
  check_shape(path, feed.nrows(), feed.ncols(), false, idnum);
  OutputFile file(path);
  write_row_blocks(file, feed, false,
                   [&](const RowBlock& block, std::string& out) { id_rows(block, idnum, out); });
  file.commit();
}

}  // namespace

void write_triangular(const std::string& path, const Matrix& m,
                      const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                      double logdet) {
  triangular(path, RowFeed{.dense = &m}, idnum, kind, precision, logdet);
}

void write_triangular(const std::string& path, RowSource& m,
                      const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                      double logdet) {
  triangular(path, RowFeed{.rows = &m}, idnum, kind, precision, logdet);
}

void write_square(const std::string& path, const Matrix& m,
                  const std::vector<std::int64_t>& idnum) {
  check_shape(path, m.rows(), m.cols(), true, idnum);
  square(path, RowFeed{.dense = &m}, idnum);
}

void write_rows(const std::string& path, RowSource& rows, const std::vector<std::int64_t>& idnum) {
  square(path, RowFeed{.rows = &rows}, idnum);
}

}  // namespace gm
