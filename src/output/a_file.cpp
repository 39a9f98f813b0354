// The A and A11 files: one line per row, each value an F6.3 field, no separator and no label.

#include "output/matrix_files.hpp"
#include "textio/fortran_edit.hpp"
#include "textio/output_file.hpp"

namespace gm {

void write_a_file(const std::string& path, const Matrix& a) {
  MatrixRows rows(a, false);
  write_a_file(path, rows);
}

void write_a_file(const std::string& path, RowSource& a) {
  OutputFile out(path);
  std::string& buf = out.buffer();
  const std::int64_t n = a.cols();
  const std::size_t line_size = static_cast<std::size_t>(6 * n + 1);
  for (std::int64_t i = 0; i < a.rows(); ++i) {
    const std::size_t at = buf.size();
    buf.resize(at + line_size);
    char* p = buf.data() + at;
    const double* row = a.row(i);
    for (std::int64_t j = 0; j < n; ++j) p = put_f_edit(p, row[j], 6, 3);
    *p = '\n';
    out.flush_if_full();
  }
  out.commit();
}

}  // namespace gm
