#pragma once
// Small genotype stores and map tables built directly in memory, in the recoded form the reader
// leaves them: genotype values counting copies of allele 2 (datatype 2 packed in columns).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config/run_plan.hpp"
#include "input/genotype_store.hpp"
#include "input/map_files.hpp"
#include "markers/marker_matrix.hpp"
#include "support/console.hpp"

namespace gm::fixtures {

inline constexpr double kNa = std::numeric_limits<double>::quiet_NaN();
inline constexpr int kMiss = GenotypeStore::kMissingCode;

inline std::vector<std::int64_t> default_ids(std::size_t n) {
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < n; ++i) ids.push_back(101 + static_cast<std::int64_t>(i));
  return ids;
}

// Datatype 1: each row holds the two allele codes of marker 1, then of marker 2, ...
inline GenotypeStore allele_store(const std::vector<std::vector<int>>& rows) {
  GenotypeStore s;
  s.datatype = 1;
  s.nanimals = static_cast<std::int64_t>(rows.size());
  s.width = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
  s.nloci0 = static_cast<std::int32_t>(s.width / 2);
  for (const auto& r : rows) {
    for (const int v : r) s.codes.push_back(static_cast<std::int8_t>(v));
  }
  s.idnum = default_ids(rows.size());
  return s;
}

// Datatype 2: copies of allele 2, kMiss for a missing genotype; packed as the readers pack them.
inline GenotypeStore code_store(const std::vector<std::vector<int>>& rows) {
  GenotypeStore s;
  s.datatype = 2;
  s.nanimals = static_cast<std::int64_t>(rows.size());
  s.width = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
  s.nloci0 = static_cast<std::int32_t>(s.width);
  s.size_packed();
  std::fill(s.packed.begin(), s.packed.end(), std::uint8_t{0});
  for (std::int64_t i = 0; i < s.nanimals; ++i) {
    for (std::int32_t l = 0; l < s.nloci0; ++l) {
      const int v = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(l)];
      s.set_class(i, l, v == kMiss ? GenotypeStore::kPackedMissing : v);
    }
  }
  s.idnum = default_ids(rows.size());
  return s;
}

// The genotype of animal i at marker l of a datatype 2 store: 0, 1, 2 or kMiss.
inline int code_at(const GenotypeStore& s, std::int64_t i, std::int32_t l) {
  const int c = s.class_at(i, l);
  return c == GenotypeStore::kPackedMissing ? kMiss : c;
}

// The genotypes of a datatype 2 store row by row (0, 1, 2 or kMiss).
inline std::vector<std::int8_t> codes_of(const GenotypeStore& s) {
  std::vector<std::int8_t> out;
  for (std::int64_t i = 0; i < s.nanimals; ++i) {
    for (std::int32_t l = 0; l < s.nloci0; ++l)
      out.push_back(static_cast<std::int8_t>(code_at(s, i, l)));
  }
  return out;
}

// Datatype 3: expected genotypes, kNa for a missing genotype.
inline GenotypeStore value_store(const std::vector<std::vector<double>>& rows) {
  GenotypeStore s;
  s.datatype = 3;
  s.nanimals = static_cast<std::int64_t>(rows.size());
  s.width = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
  s.nloci0 = static_cast<std::int32_t>(s.width);
  for (const auto& r : rows) s.values.insert(s.values.end(), r.begin(), r.end());
  s.idnum = default_ids(rows.size());
  return s;
}

// Markers "M1", "M2", ... with map code 1 and weight 1.0 unless given.
inline MapTable plain_map(std::int32_t nloci0, std::vector<double> wt0 = {},
                          std::vector<std::int32_t> mapcode = {}) {
  MapTable m;
  for (std::int32_t l = 0; l < nloci0; ++l) {
    std::string name(1, 'M');
    name += std::to_string(l + 1);
    m.mkname.push_back(name);
  }
  m.wt0 = wt0.empty() ? std::vector<double>(nloci0, 1.0) : std::move(wt0);
  m.mapcode = mapcode.empty() ? std::vector<std::int32_t>(nloci0, 1) : std::move(mapcode);
  return m;
}

// M of the store under "$FREQMETHOD", "$SCALEMETHOD" and "$ADJSCALEMISS", every other setting
// at its default; the console lines of the marker phase are dropped.
inline MarkerScaling scaling_of(const GenotypeStore& store, const AlleleTable& t,
                                const MapTable& map, std::int32_t freqmethod,
                                std::int32_t scalemethod, std::int32_t adjscalemiss) {
  Settings s;
  s.freqmethod = freqmethod;
  s.scalemethod = scalemethod;
  s.adjscalemiss = adjscalemiss;
  Console console = Console::to_string();
  return prepare_marker_matrix(store, t, map, make_run_plan(s).markers, console);
}

// A reproducible stream of genotype values 0, 1, 2 with about one in ten missing.
class GenotypeStream {
 public:
  explicit GenotypeStream(std::uint64_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const int r = static_cast<int>((state_ >> 33) % 30);
    return r < 3 ? kMiss : r % 3;
  }

 private:
  std::uint64_t state_;
};

inline GenotypeStore random_code_store(std::int64_t n, std::int32_t nloci0, std::uint64_t seed) {
  GenotypeStream g(seed);
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(n), std::vector<int>(nloci0));
  for (auto& r : rows) {
    for (int& v : r) v = g.next();
  }
  return code_store(rows);
}

// M filled row by row, n x L column-major.
inline std::vector<double> m_by_rows(const GenotypeStore& store, const MarkerScaling& ms) {
  const std::int64_t n = store.nanimals;
  std::vector<double> m(static_cast<std::size_t>(n * ms.nloci())), row(ms.nloci());
  for (std::int64_t i = 0; i < n; ++i) {
    fill_m_row(store, ms, i, row.data());
    for (std::int32_t j = 0; j < ms.nloci(); ++j) m[i + j * n] = row[j];
  }
  return m;
}

}  // namespace gm::fixtures
