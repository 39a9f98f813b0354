#include "output/asreml_files.hpp"

#include "linalg/threads.hpp"
#include "textio/output_file.hpp"

namespace gm {

namespace {

// Rows of the lower triangle per block: about kBlockValues values, as the other matrix files.
constexpr std::int64_t kBlockValues = std::int64_t{1} << 15;

void lower_rows(const Matrix& m, std::int64_t first, std::int64_t end, int precision,
                const ValueFormat& format, std::string& out) {
  const std::int64_t n = m.rows();
  for (std::int64_t i = first; i < end; ++i) {
    const double* col = m.data() + i * n;  // row i of the lower triangle (m is symmetric)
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

void write_positional(const std::string& path, const Matrix& m, TriangularKind kind, int precision,
                      std::optional<double> ldet) {
  OutputFile file(path);
  if (ldet) {
    file.buffer() += "!LDET ";
    append_shortest(file.buffer(), *ldet);
    file.buffer() += '\n';
  }
  const ValueFormat format = value_format(kind, precision);
  std::vector<std::int64_t> bounds{0};
  for (std::int64_t i = 0, values = 0; i < m.rows(); ++i) {
    values += i + 1;
    if (values >= kBlockValues || i + 1 == m.rows()) {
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
}

void write_positional_order(const std::string& path, const std::vector<std::string>& idori,
                            const std::vector<std::int64_t>& idnum) {
  OutputFile file(path);
  std::string& out = file.buffer();
  for (std::size_t i = 0; i < idnum.size(); ++i) {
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
