#include "output/asreml_files.hpp"

#include "linalg/threads.hpp"
#include "textio/output_file.hpp"

namespace gm {

namespace {

// The lines of rows first .. end - 1 of the lower triangle, row i from row(i).
template <class Row>
void lower_rows(Row&& row, std::int64_t first, std::int64_t end, int precision,
                const ValueFormat& format, std::string& out) {
  for (std::int64_t i = first; i < end; ++i) {
    const double* values = row(i);
    for (std::int64_t k = 0; k <= i; ++k) {
      append_decimal(out, i + 1);
      out += ' ';
      append_decimal(out, k + 1);
      out += ' ';
      if (precision == 0) {
        append_shortest(out, values[k]);
      } else {
        append_value(out, values[k], format);
      }
      out += '\n';
    }
  }
}

// Rows of the lower triangle per block: about kBlockValues values, as the other matrix files.
constexpr std::int64_t kBlockValues = std::int64_t{1} << 15;

// A dense matrix: row i of the lower triangle is its column i up to the diagonal, read on every
// worker.
void dense_lower_rows(OutputFile& file, const RowFeed& m, int precision,
                      const ValueFormat& format) {
  const RowRange range = m.written();
  std::vector<std::int64_t> bounds{range.first};
  for (std::int64_t i = range.first, values = 0; i < range.end; ++i) {
    values += i + 1;
    if (values >= kBlockValues || i + 1 == range.end) {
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
    lower_rows([&](std::int64_t i) { return m.symmetric_row(i); },
               bounds[static_cast<std::size_t>(b)], bounds[static_cast<std::size_t>(b) + 1],
               precision, format, text);
  };
  stages.put = [&](std::int64_t, int t) {
    file.write_now(texts[static_cast<std::size_t>(t)].value);
  };
  run_blocks(nblocks, stages);
}

}  // namespace

std::string write_positional(const std::string& path, const RowFeed& m, TriangularKind kind,
                             int precision, std::optional<double> ldet) {
  OutputFile file(path);
  if (ldet && m.written().first == 0) {
    file.buffer() += "!LDET ";
    append_shortest(file.buffer(), *ldet);
    file.buffer() += '\n';
  }
  const ValueFormat format = value_format(kind, precision);
  if (m.dense != nullptr) {
    dense_lower_rows(file, m, precision, format);
  } else {
    // Rows from a source go forward on this thread, then are formatted on the workers.
    write_row_blocks(file, m, false, [&](const RowBlock& block, std::string& out) {
      lower_rows([&](std::int64_t i) { return block.row(i); }, block.first(), block.end(),
                 precision, format, out);
    });
  }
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
