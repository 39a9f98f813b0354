#include "output/sparse_files.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "output/id_fields.hpp"
#include "output/value_text.hpp"
#include "support/output_file.hpp"

namespace gm {

namespace {

// Names start with the blanks that right-justify them, so that only the value needs one.
void append_record(std::string& out, const IdFields& ids, bool named, std::int64_t r,
                   std::int64_t c, double value) {
  out += ids[r];
  if (!named) out += ' ';
  out += ids[c];
  out += ' ';
  append_shortest(out, value);
  out += '\n';
}

}  // namespace

std::string write_sparse_lower(const std::string& path, const SparseLower& m,
                               const std::vector<std::int64_t>& ids, std::optional<double> ldet,
                               const std::vector<std::pair<std::string, double>>& qualifiers,
                               const DenseBlock* block, const std::vector<std::string>* names) {
  OutputFile file(path);
  const bool named = names != nullptr;
  const IdFields fields = id_fields(ids, named, names);
  const auto record = [&](std::int64_t r, std::int64_t c, double value) {
    append_record(file.buffer(), fields, named, r, c, value);
  };
  std::string& out = file.buffer();
  const auto header = [&out](std::string_view name, double value) {
    (out += '!') += name;
    out += ' ';
    append_shortest(out, value);
    out += '\n';
  };
  if (ldet) header("LDET", *ldet);
  for (const auto& [name, value] : qualifiers) header(name, value);
  const std::int64_t n = m.n();
  // The block's rows by their place in m (-1: none), and its rows in the order of their places,
  // the order of the columns within a row of the file.
  std::vector<std::int64_t> block_row;
  std::vector<std::int32_t> by_place;
  if (block != nullptr) {
    const std::vector<std::int32_t>& at = *block->at;
    block_row.assign(static_cast<std::size_t>(n), -1);
    for (std::size_t k = 0; k < at.size(); ++k)
      block_row[static_cast<std::size_t>(at[k])] = static_cast<std::int64_t>(k);
    by_place.resize(at.size());
    std::iota(by_place.begin(), by_place.end(), 0);
    std::sort(by_place.begin(), by_place.end(),
              [&](std::int32_t a, std::int32_t b) { return at[a] < at[b]; });
  }
  for (std::int64_t r = 0; r < n; ++r) {
    const std::int64_t k = block == nullptr ? -1 : block_row[static_cast<std::size_t>(r)];
    std::int64_t e = m.start[r];
    const std::int64_t end = m.start[r + 1];
    if (k >= 0) {
      // Two sorted lists of columns up to r merged: m's row and the block's places.
      const std::vector<std::int32_t>& at = *block->at;
      const double* brow = block->row(k);
      for (const std::int32_t j : by_place) {
        const std::int64_t c = at[j];
        if (c > r) break;
        for (; e < end && m.col[e] < c; ++e) record(r, m.col[e], m.value[e]);
        double value = brow[j];
        if (e < end && m.col[e] == c) value = m.value[e++] + value;
        record(r, c, value);
      }
    }
    for (; e < end; ++e) record(r, m.col[e], m.value[e]);
    file.flush_if_full();
  }
  file.commit();
  return file.content_hash();
}

}  // namespace gm
