#include "output/asreml_files.hpp"

#include <stdexcept>

#include "linalg/threads.hpp"
#include "textio/output_file.hpp"

namespace gm {

namespace {

// Rows of the lower triangle per block: about kBlockValues values, as the other matrix files.
constexpr std::int64_t kBlockValues = std::int64_t{1} << 15;

void lower_rows(const SymmetricBlock& m, std::int64_t first, std::int64_t end, int precision,
                const ValueFormat& format, std::string& out) {
  for (std::int64_t i = first; i < end; ++i) {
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
    }
  }
}

}  // namespace

std::string write_positional(const std::string& path, const SymmetricBlock& m, TriangularKind kind,
                             int precision, std::optional<double> ldet) {
  if (m.cols.first != 0) throw std::logic_error("positional rows that do not start at column 0");
  OutputFile file(path);
  if (ldet && m.rows.first == 0) {
    file.buffer() += "!LDET ";
    append_shortest(file.buffer(), *ldet);
    file.buffer() += '\n';
  }
  const ValueFormat format = value_format(kind, precision);
  std::vector<std::int64_t> bounds{m.rows.first};
  for (std::int64_t i = m.rows.first, values = 0; i < m.rows.end; ++i) {
    values += i + 1;
    if (values >= kBlockValues || i + 1 == m.rows.end) {
      bounds.push_back(i + 1);
      values = 0;
    }
  }
  const auto nblocks = static_cast<std::int64_t>(bounds.size()) - 1;
  std::vector<WorkerSlot<std::string>> texts(static_cast<std::size_t>(block_workers(nblocks)));
  BlockStages stages;
  stages.work = [&](std::int64_t b, int t) {
    std::string& text = texts[static_cast<std::size_t>(t)].value;
    text.clear();
    lower_rows(m, bounds[static_cast<std::size_t>(b)], bounds[static_cast<std::size_t>(b) + 1],
               precision, format, text);
  };
  stages.put = [&](std::int64_t, int t) {
    file.write_now(texts[static_cast<std::size_t>(t)].value);
  };
  run_blocks(nblocks, stages);
  file.commit();
  return file.content_hash();
}

std::string write_positional_order(const std::string& path, const std::vector<std::string>& idori,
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
  return file.content_hash();
}

}  // namespace gm
