#include "markers/pair_counts.hpp"

#include <algorithm>

#include "support/error.hpp"

namespace gm {

PairCounts::PairCounts(const GenotypeStore& store, const MarkerScaling& ms)
    : n_(store.nanimals), nloci_(ms.nloci()) {
  miss_.assign(static_cast<std::size_t>(n_), 0);
  start_.assign(static_cast<std::size_t>(nloci_) + 1, 0);
  // Counted by animal (the store is animal-major), then placed marker by marker.
  for (std::int64_t i = 0; i < n_; ++i) {
    for (std::int32_t j = 0; j < nloci_; ++j) {
      if (!store.missing_at(i, ms.locus[j])) continue;
      ++miss_[static_cast<std::size_t>(i)];
      ++start_[static_cast<std::size_t>(j) + 1];
    }
  }
  for (std::int32_t j = 0; j < nloci_; ++j) start_[j + 1] += start_[j];
  allocate("missing genotype lists", [&] { rows_.resize(static_cast<std::size_t>(start_.back())); });
  std::vector<std::int64_t> next(start_.begin(), start_.end() - 1);
  for (std::int64_t i = 0; i < n_; ++i) {
    for (std::int32_t j = 0; j < nloci_; ++j) {
      if (store.missing_at(i, ms.locus[j])) rows_[static_cast<std::size_t>(next[j]++)] = i;
    }
  }
}

void PairCounts::load_panel(std::int64_t first_row) {
  panel_begin_ = first_row;
  panel_end_ = std::min(n_, first_row + kPanelRows);
  both_.assign(static_cast<std::size_t>((panel_end_ - panel_begin_) * n_), 0);
  for (std::int32_t j = 0; j < nloci_; ++j) {
    const std::int64_t* begin = rows_.data() + start_[j];
    const std::int64_t* end = rows_.data() + start_[j + 1];
    const std::int64_t* lo = std::lower_bound(begin, end, panel_begin_);
    for (const std::int64_t* a = lo; a != end && *a < panel_end_; ++a) {
      std::int32_t* out = both_.data() + (*a - panel_begin_) * n_;
      for (const std::int64_t* b = begin; b != end && *b <= *a; ++b) ++out[*b];
    }
  }
}

void PairCounts::row(std::int64_t i, float* out) {
  if (i < panel_begin_ || i >= panel_end_) load_panel(i);
  const std::int32_t* both = both_.data() + (i - panel_begin_) * n_;
  const std::int32_t mi = miss_[static_cast<std::size_t>(i)];
  for (std::int64_t k = 0; k <= i; ++k) {
    out[k] = static_cast<float>(nloci_ - mi - miss_[static_cast<std::size_t>(k)] + both[k]);
  }
}

}  // namespace gm
