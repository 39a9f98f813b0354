#include "output/sparse_files.hpp"

#include "output/value_text.hpp"
#include "support/output_file.hpp"

namespace gm {

std::string write_sparse_lower(const std::string& path, const SparseLower& m,
                               const std::vector<std::int64_t>& ids, std::optional<double> ldet) {
  OutputFile file(path);
  std::string& out = file.buffer();
  if (ldet) {
    out += "!LDET ";
    append_shortest(out, *ldet);
    out += '\n';
  }
  const std::int64_t n = m.n();
  for (std::int64_t r = 0; r < n; ++r) {
    for (std::int64_t k = m.start[r]; k < m.start[r + 1]; ++k) {
      append_decimal(out, ids[r]);
      out += ' ';
      append_decimal(out, ids[m.col[k]]);
      out += ' ';
      append_shortest(out, m.value[k]);
      out += '\n';
    }
    file.flush_if_full();
  }
  file.commit();
  return file.content_hash();
}

}  // namespace gm
