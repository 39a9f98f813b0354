/*
 * Builds, once, each animal's count of missing genotypes and, per used marker, the ascending list
 * of animals missing there (offsets in start_, entries in rows_). rows() then reads only these
 * lists, so a block's pair counts cost work in proportion to the missing genotypes.
 */
#include "markers/pair_counts.hpp"

#include <algorithm>

#include "support/error.hpp"

namespace gm {

PairCounts::PairCounts(const GenotypeStore& store, const MarkerScaling& ms)
    : n_(store.nanimals), nloci_(ms.nloci()) {
  miss_.assign(static_cast<std::size_t>(n_), 0);
  start_.assign(static_cast<std::size_t>(nloci_) + 1, 0);
  if (store.datatype == 2) {
    // Packed columns: each marker's missing animals come in ascending order.
    for (std::int32_t j = 0; j < nloci_; ++j) {
      packed::for_missing(store.column(ms.locus[j]), n_, [&](std::int64_t i) {
        ++miss_[static_cast<std::size_t>(i)];
        ++start_[static_cast<std::size_t>(j) + 1];
      });
    }
    // Turns per-marker counts into offsets: counts 2, 0, 3 give start_ 0, 2, 2, 5.
    for (std::int32_t j = 0; j < nloci_; ++j) start_[j + 1] += start_[j];
    allocate("missing genotype lists",
             [&] { rows_.resize(static_cast<std::size_t>(start_.back())); });
    std::int64_t* out = rows_.data();
    for (std::int32_t j = 0; j < nloci_; ++j) {
      packed::for_missing(store.column(ms.locus[j]), n_, [&](std::int64_t i) { *out++ = i; });
    }
    return;
  }
  // Counted by animal (the store is animal-major), then placed marker by marker.
  for (std::int64_t i = 0; i < n_; ++i) {
    for (std::int32_t j = 0; j < nloci_; ++j) {
      if (!store.missing_at(i, ms.locus[j])) continue;
      ++miss_[static_cast<std::size_t>(i)];
      ++start_[static_cast<std::size_t>(j) + 1];
    }
  }
  for (std::int32_t j = 0; j < nloci_; ++j) start_[j + 1] += start_[j];
  allocate("missing genotype lists",
           [&] { rows_.resize(static_cast<std::size_t>(start_.back())); });
  // One write cursor per marker; because animals are visited in increasing order, each marker's
  // list comes out ascending, which the lower_bound in rows() needs.
  std::vector<std::int64_t> next(start_.begin(), start_.end() - 1);
  for (std::int64_t i = 0; i < n_; ++i) {
    for (std::int32_t j = 0; j < nloci_; ++j) {
      if (store.missing_at(i, ms.locus[j])) rows_[static_cast<std::size_t>(next[j]++)] = i;
    }
  }
}

void PairCounts::rows(std::int64_t first, std::int64_t end, float* out) const {
  // both(i, k) for the block's rows, packed as out is: row i from offset(i) on.
  auto offset = [&](std::int64_t i) { return (i * (i + 1) - first * (first + 1)) / 2; };
  std::vector<std::int32_t> both(static_cast<std::size_t>(offset(end)), 0);
  for (std::int32_t j = 0; j < nloci_; ++j) {
    const std::int64_t* begin = rows_.data() + start_[j];
    const std::int64_t* stop = rows_.data() + start_[j + 1];
    const std::int64_t* lo = std::lower_bound(begin, stop, first);
    for (const std::int64_t* a = lo; a != stop && *a < end; ++a) {
      std::int32_t* row = both.data() + offset(*a);
      // Counts every pair (a, b) with b <= a missing at marker j, including b = a, so both(i,i) =
      // miss(i) and N(i,i) = L - miss(i).
      for (const std::int64_t* b = begin; b != stop && *b <= *a; ++b) ++row[*b];
    }
  }
  for (std::int64_t i = first; i < end; ++i) {
    const std::int32_t mi = miss_[static_cast<std::size_t>(i)];
    const std::int32_t* b = both.data() + offset(i);
    float* o = out + offset(i);
    for (std::int64_t k = 0; k <= i; ++k) {
      // Inclusion-exclusion: markers missing in either animal are removed once, and those missing
      // in both are added back.
      o[k] = static_cast<float>(nloci_ - mi - miss_[static_cast<std::size_t>(k)] + b[k]);
    }
  }
}

}  // namespace gm
