#include "output/asreml_files.hpp"

#include <stdexcept>

#include "textio/output_file.hpp"

namespace gm {

void write_positional(const std::string& path, const SymmetricBlock& m, TriangularKind kind,
                      int precision, std::optional<double> ldet) {
  if (m.cols.first != 0) throw std::logic_error("positional rows that do not start at column 0");
  OutputFile file(path);
  std::string& out = file.buffer();
  if (ldet && m.rows.first == 0) {
    out += "!LDET ";
    append_shortest(out, *ldet);
    out += '\n';
  }
  const ValueFormat format = value_format(kind, precision);
  for (std::int64_t i = m.rows.first; i < m.rows.end; ++i) {
    const double* col = m.row(i);  // row i of the lower triangle (m is symmetric)
    for (std::int64_t k = 0; k <= i; ++k) {
      append_decimal(out, i + 1);
      out += ' ';
      append_decimal(out, k + 1);
      out += ' ';
      if (precision == 0) {
        append_shortest(out, col[k]);
      } else {
        append_value(out, col[k], format);
      }
      out += '\n';
      file.flush_if_full();
    }
  }
  file.commit();
}

void write_positional_order(const std::string& path, const std::vector<std::string>& idori,
                            const std::vector<std::int64_t>& idnum, RowRange rows) {
  if (rows.size() == 0 && rows.first == 0) rows = {0, static_cast<std::int64_t>(idnum.size())};
  OutputFile file(path);
  std::string& out = file.buffer();
  for (auto i = static_cast<std::size_t>(rows.first); i < static_cast<std::size_t>(rows.end); ++i) {
    append_decimal(out, static_cast<std::int64_t>(i) + 1);
    out += ' ';
    out += idori[i];
    out += ' ';
    append_decimal(out, idnum[i]);
    out += '\n';
    file.flush_if_full();
  }
  file.commit();
}

}  // namespace gm
