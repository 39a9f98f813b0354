/*
 * Writes the matrix files as text records fed by a RowFeed. Each public writer wraps a dense
 * matrix or a row source in a feed and hands it to triangular or square. These check that the rows
 * match the animals, open the file, stream blocks of rows through write_row_blocks with one
 * formatter per layout, and commit the file once every block is written. Triangular records cover
 * each row from its diagonal on; square records cover every column.
 */
#include "output/matrix_files.hpp"

#include <algorithm>
#include <string_view>

#include "output/id_fields.hpp"
#include "output/row_blocks.hpp"
#include "output/value_text.hpp"
#include "support/error.hpp"
#include "support/free_format.hpp"
#include "support/output_file.hpp"

namespace gm {
namespace {

void check_shape(const std::string& path, std::int64_t rows, std::int64_t cols, bool square,
                 const std::vector<std::int64_t>& idnum) {
  // There must be one row per animal, and square also needs rows == cols: a 5 x 5 matrix with 4
  // IDs throws Inconsistent before any file is opened.
  if ((square && rows != cols) || rows != static_cast<std::int64_t>(idnum.size())) {
    throw Error(ErrorKind::Inconsistent, "matrix file " + path + ": a matrix of " +
                                             std::to_string(rows) + " x " + std::to_string(cols) +
                                             " values for " + std::to_string(idnum.size()) +
                                             " animals");
  }
}

// A free-format element record: one blank, two IDs and the value; with new IDs 69 columns, so
// that it never breaks into a second line.
constexpr std::size_t kElementRecord = 1 + 2 * kInt64Width + kRealWidth + 1;
static_assert(kElementRecord - 1 <= kFileLineLimit);

void free_format_elements(const RowBlock& block, const IdFields& ids, std::string& out) {
  const std::int64_t n = block.cols();
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const double* row = block.row(i);
    const std::size_t at = out.size();
    // Wider names add twice their extra width to each record, e.g. a width of 25 adds 6
    // characters. The buffer is sized once for the n - i records of this row and then filled
    // through p.
    const std::size_t record = kElementRecord + 2 * (ids.width - kInt64Width);
    out.resize(at + static_cast<std::size_t>(n - i) * record);
    char* p = out.data() + at;
    const std::string_view id_i = ids[i];
    for (std::int64_t j = i; j < n; ++j) {
      const std::string_view id_j = ids[j];
      *p++ = ' ';
      p = std::copy(id_i.begin(), id_i.end(), p);
      p = std::copy(id_j.begin(), id_j.end(), p);
      // The row starts at its diagonal, so column j is row[j - i]; put_real returns the position
      // just after the value it wrote.
      p = put_real(p, row[j - i]);
      *p++ = '\n';
    }
  }
}

// These records are appended one by one, since the value's width comes from format rather than a
// fixed column.
void edited_elements(const RowBlock& block, const IdFields& ids, const ValueFormat& format,
                     std::string& out) {
  const std::int64_t n = block.cols();
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const double* row = block.row(i);
    const std::string_view id_i = ids[i];
    for (std::int64_t j = i; j < n; ++j) {
      out += id_i;
      out.push_back(' ');
      out += ids[j];
      out.push_back(' ');
      append_value(out, row[j - i], format);
      out.push_back('\n');
    }
  }
}

void id_rows(const RowBlock& block, const std::vector<std::int64_t>& idnum,
             const std::vector<std::string>* names, std::string& out) {
  RecordAppender record(out);
  const std::int64_t n = block.cols();
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const double* row = block.row(i);
    record.begin();
    if (names != nullptr) {
      // The name stands in place of the new ID when names is given; every column of the row
      // follows, not only those from the diagonal on.
      record.field((*names)[static_cast<std::size_t>(i)]);
    } else {
      record.i64(idnum[static_cast<std::size_t>(i)]);
    }
    for (std::int64_t j = 0; j < n; ++j) record.real(row[j]);
    record.end();
  }
}

std::string triangular(const std::string& path, const RowFeed& feed,
                       const std::vector<std::int64_t>& idnum, TriangularKind kind, int precision,
                       double logdet, const std::vector<std::string>* names = nullptr) {
  check_shape(path, feed.nrows(), feed.ncols(), true, idnum);
  OutputFile file(path);
  // The header record belongs to the part of a split run that holds row 0.
  if (kind == TriangularKind::Inverse && feed.written().first == 0) {
    RecordAppender header(file.buffer());
    header.begin();
    // The header record holds two zero IDs, then logdet.
    header.i32(0);
    header.i32(0);
    header.real(logdet);
    header.end();
  }
  // Precision 0 gives free-format records and 1..99 gives edited ones. Any other value writes no
  // element records but still commits the file, holding at most the inverse's header.
  if (precision == 0) {
    const IdFields ids = id_fields(idnum, true, names);
    write_row_blocks(file, feed, true, [&](const RowBlock& block, std::string& out) {
      free_format_elements(block, ids, out);
    });
  } else if (precision >= 1 && precision <= 99) {
    // The free_format flag of id_fields follows the record layout: padded fields for free format,
    // plain decimal text here.
    const IdFields ids = id_fields(idnum, false, names);
    const ValueFormat format = value_format(kind, precision);
    write_row_blocks(file, feed, true, [&](const RowBlock& block, std::string& out) {
      edited_elements(block, ids, format, out);
    });
  }
  file.commit();
  return file.content_hash();
}

void square(const std::string& path, const RowFeed& feed, const std::vector<std::int64_t>& idnum,
            const std::vector<std::string>* names = nullptr) {
  // Only the row count is checked here. write_square checks the square shape itself, while
  // write_rows accepts rows of any width, as M needs.
  check_shape(path, feed.nrows(), feed.ncols(), false, idnum);
  OutputFile file(path);
  write_row_blocks(file, feed, false, [&](const RowBlock& block, std::string& out) {
    id_rows(block, idnum, names, out);
  });
  file.commit();
}

}  // namespace

std::string write_triangular(const std::string& path, const Matrix& m,
                             const std::vector<std::int64_t>& idnum, TriangularKind kind,
                             int precision, double logdet) {
  return triangular(path, RowFeed{.dense = &m}, idnum, kind, precision, logdet);
}

std::string write_triangular(const std::string& path, RowSource& m,
                             const std::vector<std::int64_t>& idnum, TriangularKind kind,
                             int precision, double logdet, RowRange range) {
  // The range limits the records to a part's own rows; an empty range means all rows.
  return triangular(path, RowFeed{.rows = &m, .range = range}, idnum, kind, precision, logdet);
}

std::string write_triangular(const std::string& path, const RowFeed& rows,
                             const std::vector<std::int64_t>& idnum, TriangularKind kind,
                             int precision, double logdet, const std::vector<std::string>* names) {
  return triangular(path, rows, idnum, kind, precision, logdet, names);
}

void write_rows(const std::string& path, const RowFeed& rows,
                const std::vector<std::int64_t>& idnum, const std::vector<std::string>* names) {
  square(path, rows, idnum, names);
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
