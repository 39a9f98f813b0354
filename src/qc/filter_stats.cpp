/*
 * Per-marker genotype counts, call rates and Hardy-Weinberg exact p-values, per-animal call rates,
 * and the removal of animals from a genotype store, for its three layouts: datatype 1 keeps two
 * int8 allele codes per marker in each animal's row (0 missing), datatype 2 keeps packed columns
 * read through the packed helpers, and datatype 3 keeps one double per marker in each row (NaN
 * missing). marker_stats builds on marker_genotype_counts, which counts two classes directly and
 * derives the third as the remainder. keep_rows compacts rows in place, while packed stores are
 * rebuilt into a new buffer.
 */
#include "qc/filter_stats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "qc/hwe_exact.hpp"
#include "qc/qc_results.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// Markers per task of the counting pass: each task walks every row over its stretch of markers,
// so its counters stay in the first-level cache and no task shares a counter with another.
constexpr std::int32_t kChunk = 4096;
// Rows counted into 8-bit counters before they are added to the totals (the inner loop over the
// markers of a row then vectorises).
constexpr std::int64_t kRowBlock = 255;

// Counts of one stretch [l0, l1) of markers into a, b and m (per marker: datatype 1 homozygotes
// of allele 1, else heterozygotes; homozygotes of allele 2; missing).
template <int Datatype>
void count_chunk(const GenotypeStore& store, std::int32_t l0, std::int32_t l1, std::int64_t* a,
                 std::int64_t* b, std::int64_t* m) {
  const std::int32_t w = l1 - l0;
  const std::int64_t n = store.nanimals;
  // For datatype 3 lo and hi stay 0 and are never read.
  std::array<std::int8_t, kChunk> lo{}, hi{};
  if constexpr (Datatype == 1) {
    // Allele 1 and 2: the smallest and largest nonzero code over both alleles of every row.
    std::array<std::int8_t, 2 * kChunk> mn, mx;
    // The sentinels 127 and -128 lose every min and max, so a missing code (0) mapped to them
    // never becomes an allele.
    mn.fill(127);
    mx.fill(-128);
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int8_t* row = store.code_row(i) + 2 * std::int64_t{l0};
      for (std::int32_t c = 0; c < 2 * w; ++c) {
        const std::int8_t v = row[c];
        const std::int8_t vmin = v == 0 ? std::int8_t{127} : v;
        const std::int8_t vmax = v == 0 ? std::int8_t{-128} : v;
        mn[c] = std::min(mn[c], vmin);
        mx[c] = std::max(mx[c], vmax);
      }
    }
    for (std::int32_t j = 0; j < w; ++j) {
      const std::int8_t x = std::min(mn[2 * j], mn[2 * j + 1]);
      const std::int8_t y = std::max(mx[2 * j], mx[2 * j + 1]);
      // A marker where every code is 0 keeps both sentinels and gets lo = hi = 0; every row is
      // then missing and nothing else is counted.
      const bool seen = x != 127 || y != -128;
      lo[j] = seen ? x : std::int8_t{0};
      hi[j] = seen ? y : std::int8_t{0};
    }
  }
  std::array<std::uint8_t, kChunk> ca, cb, cm;
  // Rows go in blocks of at most 255, so an 8-bit counter gains at most 255 before it is flushed
  // into the 64-bit totals below, and it cannot wrap.
  for (std::int64_t i0 = 0; i0 < n; i0 += kRowBlock) {
    const std::int64_t i1 = std::min(n, i0 + kRowBlock);
    ca.fill(0);
    cb.fill(0);
    cm.fill(0);
    for (std::int64_t i = i0; i < i1; ++i) {
      if constexpr (Datatype == 1) {
        const std::int8_t* row = store.code_row(i) + 2 * std::int64_t{l0};
        for (std::int32_t j = 0; j < w; ++j) {
          const std::int8_t u = row[2 * j], v = row[2 * j + 1];
          const bool miss = u == 0 || v == 0;
          const bool hom1 = !miss && u == lo[j] && v == lo[j];
          // The !hom1 test matters when only one allele was seen (lo == hi, say both 3): a 3/3 row
          // then counts once, as allele 1, and never also as allele 2.
          const bool hom2 = !miss && !hom1 && u == hi[j] && v == hi[j];
          ca[j] += hom1;
          cb[j] += hom2;
          cm[j] += miss;
        }
      } else {
        const double* row = store.value_row(i) + l0;
        for (std::int32_t j = 0; j < w; ++j) {
          const double x = row[j];
          // NaN fails every comparison: missing only.
          ca[j] += x >= 0.5 && x < 1.5;
          cb[j] += x >= 1.5;
          cm[j] += x != x;
        }
      }
    }
    for (std::int32_t j = 0; j < w; ++j) {
      a[j] += ca[j];
      b[j] += cb[j];
      m[j] += cm[j];
    }
  }
}

template <int Datatype>
void count_all(const GenotypeStore& store, GenotypeCounts& c, std::vector<std::int64_t>& miss) {
  const std::int32_t nloci0 = store.nloci0;
  // Datatype 1 counts homozygotes of allele 1 in hom1, the others heterozygotes in het.
  std::int64_t* a = Datatype == 1 ? c.hom1.data() : c.het.data();
  const std::int32_t nchunks = (nloci0 + kChunk - 1) / kChunk;
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int32_t k = 0; k < nchunks; ++k) {
    const std::int32_t l0 = k * kChunk, l1 = std::min(nloci0, l0 + kChunk);
    count_chunk<Datatype>(store, l0, l1, a + l0, c.hom2.data() + l0, miss.data() + l0);
  }
}

// Drops the animals whose keep flag is 0 from every packed column.
void keep_packed_rows(GenotypeStore& store, const std::vector<std::uint8_t>& keep) {
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    if (!keep[static_cast<std::size_t>(i)]) continue;
    // kept never exceeds i, so compacting the IDs forward overwrites only entries already copied.
    store.idnum[static_cast<std::size_t>(kept++)] = store.idnum[static_cast<std::size_t>(i)];
  }
  // The stride is sized for the kept animals, so every column of the new buffer is shorter.
  const std::int64_t stride = packed_stride(kept);
  StoreVector<std::uint8_t> out;
  allocate("xmk0i", [&] {
    out.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(store.nloci0));
  });
  const std::vector<std::uint8_t> flags(keep.begin(), keep.begin() + store.nanimals);
  // With no animal kept the stride is 0 and the loop is skipped, leaving an empty buffer.
  const std::int32_t ncolumns = stride > 0 ? store.nloci0 : 0;  // no animal kept: no column
#pragma omp parallel for schedule(dynamic, 256)
  for (std::int32_t l = 0; l < ncolumns; ++l) {
    packed::keep_column(store.column(l), flags, out.data() + l * stride);
  }
  // The old buffer moves into out and is released when out goes out of scope.
  store.packed.swap(out);
  store.stride = stride;
  store.nanimals = kept;
  store.idnum.resize(static_cast<std::size_t>(kept));
}

}  // namespace

GenotypeCounts marker_genotype_counts(const GenotypeStore& store,
                                      const std::vector<std::uint8_t>& in_use) {
  const std::int32_t nloci0 = store.nloci0;
  GenotypeCounts c;
  c.hom1.assign(nloci0, 0);
  c.het.assign(nloci0, 0);
  c.hom2.assign(nloci0, 0);
  std::vector<std::int64_t> miss(nloci0, 0);
  if (store.datatype == 1) count_all<1>(store, c, miss);
  if (store.datatype == 2) {
#pragma omp parallel for schedule(dynamic, 256)
    for (std::int32_t l = 0; l < nloci0; ++l) {
      const packed::ClassCounts k = packed::count(store.column(l), store.nanimals);
      c.het[l] = k.one;
      c.hom2[l] = k.two;
      miss[l] = k.missing;
    }
  }
  if (store.datatype == 3) count_all<3>(store, c, miss);
  // Markers not in use report zero counts. For the rest the remainder is the third class: with 100
  // animals, 40 hom1, 20 hom2 and 5 missing, het = 100 - 40 - 20 - 5 = 35.
  for (std::int32_t l = 0; l < nloci0; ++l) {
    if (!in_use[l]) {
      c.hom1[l] = c.het[l] = c.hom2[l] = 0;
    } else if (store.datatype == 1) {
      c.het[l] = store.nanimals - c.hom1[l] - c.hom2[l] - miss[l];
    } else {
      c.hom1[l] = store.nanimals - c.het[l] - c.hom2[l] - miss[l];
    }
  }
  return c;
}

MarkerStats marker_stats(const GenotypeStore& store, const std::vector<std::uint8_t>& in_use) {
  const GenotypeCounts c = marker_genotype_counts(store, in_use);
  const std::int32_t nloci0 = store.nloci0;
  MarkerStats s;
  // Markers not in use keep kNotComputed in all three outputs.
  s.call_rate.assign(nloci0, kNotComputed);
  s.hwe_p.assign(nloci0, kNotComputed);
  s.hwe_log10_p.assign(nloci0, kNotComputed);
  const auto n = static_cast<double>(store.nanimals);
#pragma omp parallel for schedule(dynamic, 256)
  for (std::int32_t l = 0; l < nloci0; ++l) {
    if (!in_use[l]) continue;
    // A store with no animals has no call rate, but the HWE values are still taken from the (zero)
    // counts.
    s.call_rate[l] = n > 0 ? static_cast<double>(c.called(l)) / n : kNotComputed;
    s.hwe_p[l] = hwe_exact_p(c.hom1[l], c.het[l], c.hom2[l]);
    // When the p-value underflows to 0.0 its log10 would be minus infinity, so it comes from the
    // separate log-scale computation.
    s.hwe_log10_p[l] = s.hwe_p[l] > 0.0 ? std::log10(s.hwe_p[l])
                                        : hwe_exact_log10_p(c.hom1[l], c.het[l], c.hom2[l]);
  }
  return s;
}

std::vector<double> animal_call_rates(const GenotypeStore& store,
                                      const std::vector<std::uint8_t>& markers) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci0 = store.nloci0;
  std::vector<double> rate(static_cast<std::size_t>(n), kNotComputed);
  // Only entries equal to 1 count as used markers; with none, every rate stays kNotComputed.
  const auto nused = static_cast<std::int64_t>(std::count(markers.begin(), markers.end(), 1));
  if (nused == 0) return rate;
  const std::uint8_t* use = markers.data();
  if (store.datatype == 2) {
    // Column by column over stretches of animals (whole bytes of every column) per task.
    constexpr std::int64_t kAnimals = 4096;
    const std::int64_t nchunks = (n + kAnimals - 1) / kAnimals;
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t c = 0; c < nchunks; ++c) {
      const std::int64_t i0 = c * kAnimals, i1 = std::min(n, i0 + kAnimals);
      std::vector<std::int64_t> missing(static_cast<std::size_t>(i1 - i0), 0);
      for (std::int32_t l = 0; l < nloci0; ++l) {
        if (!use[l]) continue;
        // Four animals share a byte, and each chunk starts at a multiple of 4096 animals, so i0 /
        // 4 is its first byte; the callback's index is relative to i0.
        packed::for_missing(store.column(l) + i0 / 4, i1 - i0,
                            [&](std::int64_t i) { ++missing[static_cast<std::size_t>(i)]; });
      }
      for (std::int64_t i = i0; i < i1; ++i) {
        // Rate = used markers minus missing ones, over used markers: 50 used and 5 missing give
        // 0.9.
        rate[static_cast<std::size_t>(i)] =
            static_cast<double>(nused - missing[static_cast<std::size_t>(i - i0)]) /
            static_cast<double>(nused);
      }
    }
    return rate;
  }
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t missing = 0;
    if (store.datatype == 1) {
      const std::int8_t* row = store.code_row(i);
      for (std::int32_t l = 0; l < nloci0; ++l) {
        // The AND with use[l] adds 1 only when the marker is used and either allele code is 0.
        missing += use[l] & static_cast<std::uint8_t>(row[2 * l] == 0 || row[2 * l + 1] == 0);
      }
    } else {
      const double* row = store.value_row(i);
      for (std::int32_t l = 0; l < nloci0; ++l) {
        // Only NaN differs from itself, so this counts missing values.
        missing += use[l] & static_cast<std::uint8_t>(row[l] != row[l]);
      }
    }
    rate[static_cast<std::size_t>(i)] =
        static_cast<double>(nused - missing) / static_cast<double>(nused);
  }
  return rate;
}

// keep must hold a flag for each of the store's animals; kept rows keep their order.
void keep_rows(GenotypeStore& store, const std::vector<std::uint8_t>& keep) {
  if (store.datatype == 2) {
    keep_packed_rows(store, keep);
    return;
  }
  const std::int64_t width = store.width;
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    if (!keep[static_cast<std::size_t>(i)]) continue;
    // Until the first dropped animal every row is already in place and is not copied.
    if (kept != i) {
      if (store.datatype == 3) {
        std::memmove(store.values.data() + kept * width, store.values.data() + i * width,
                     static_cast<std::size_t>(width) * sizeof(double));
      } else {
        std::memmove(store.codes.data() + kept * width, store.codes.data() + i * width,
                     static_cast<std::size_t>(width));
      }
      store.idnum[static_cast<std::size_t>(kept)] = store.idnum[static_cast<std::size_t>(i)];
    }
    ++kept;
  }
  store.nanimals = kept;
  store.idnum.resize(static_cast<std::size_t>(kept));
  // Shrinking to the kept rows drops the stale tail left by the compaction.
  if (store.datatype == 3) {
    store.values.resize(static_cast<std::size_t>(kept * width));
  } else {
    store.codes.resize(static_cast<std::size_t>(kept * width));
  }
}

}  // namespace gm
