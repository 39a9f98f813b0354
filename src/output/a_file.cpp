// The A and A11 files: one line per row, each value an F6.3 field, no separator and no label.

#include "output/matrix_files.hpp"
#include "output/row_blocks.hpp"
#include "support/fortran_edit.hpp"
#include "support/output_file.hpp"

namespace gm {

namespace {

void f63_rows(const RowBlock& block, std::string& out) {
  const std::int64_t n = block.cols();
  const std::size_t line_size = static_cast<std::size_t>(6 * n + 1);
  for (std::int64_t i = block.first(); i < block.end(); ++i) {
    const std::size_t at = out.size();
    out.resize(at + line_size);
    char* p = out.data() + at;
    const double* row = block.row(i);
    for (std::int64_t j = 0; j < n; ++j) p = put_f_edit(p, row[j], 6, 3);
    *p = '\n';
  }
}

void a_file(const std::string& path, const RowFeed& feed) {
  OutputFile out(path);
  write_row_blocks(out, feed, false, f63_rows);
  out.commit();
}

}  // namespace

void write_a_file(const std::string& path, const Matrix& a) {
  a_file(path, RowFeed{.dense = &a});
}

void write_a_file(const std::string& path, RowSource& rows) {
  a_file(path, RowFeed{.rows = &rows});
}

void write_a_file(const std::string& path, const RowFeed& rows) {
  a_file(path, rows);
}

}  // namespace gm
