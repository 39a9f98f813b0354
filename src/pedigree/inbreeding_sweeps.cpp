#include "pedigree/inbreeding_sweeps.hpp"

#include <algorithm>

#include "support/error.hpp"

namespace gm {

ColumnSweeps::ColumnSweeps(const DepthOrder& o, const std::vector<double>& d, std::int64_t width)
    : o_(o), d_(d), width_(width) {
  const std::size_t rows = static_cast<std::size_t>(o.n) + 1;
  store_ = allocate("inbreeding work area", [&] {
    return std::vector<double>(rows * width_ + 8, 0.0);  // + 8: room to align to 64 bytes
  });
  const auto misalign = reinterpret_cast<std::uintptr_t>(store_.data()) % 64;
  w_ = store_.data() + (misalign ? (64 - misalign) / sizeof(double) : 0);
  up_mark_.assign(o.n, 0);
  down_mark_.assign(o.n, 0);
  list_.reserve(o.n);
  columns_.reserve(width_);
  others_.reserve(o.n);  // nothing is allocated while a block runs on a thread
}

void ColumnSweeps::run(const std::vector<std::uint64_t>& key, std::size_t begin, std::size_t end,
                       double* a) {
  columns_.clear();
  for (std::size_t p = begin; p < end; ++p) {
    if (columns_.empty() || columns_.back() != column_of(key[p])) {
      columns_.push_back(column_of(key[p]));
    }
  }
  // Only the lanes in use, in whole cache lines.
  lanes_ = std::min<std::int64_t>(width_, (static_cast<std::int64_t>(columns_.size()) + 7) / 8 * 8);
  ++up_epoch_;
  collect(columns_, up_mark_, up_epoch_, true);
  for (std::size_t c = 0; c < columns_.size(); ++c) row(columns_[c])[c] = 1.0;
  in_order(up_mark_, up_epoch_);
  up();

  others_.clear();
  for (std::size_t p = begin; p < end; ++p) others_.push_back(other_of(key[p]));
  ++down_epoch_;
  collect(others_, down_mark_, down_epoch_, false);
  in_order(down_mark_, down_epoch_);
  down();

  std::size_t c = 0;
  for (std::size_t p = begin; p < end; ++p) {
    if (column_of(key[p]) != columns_[c]) ++c;
    a[p] = row(other_of(key[p]))[c];
  }
}

// The given animals and all their ancestors into list_, each once; for the up sweep their rows
// start at zero.
void ColumnSweeps::collect(const std::vector<std::int32_t>& from, std::vector<std::uint32_t>& mark,
                           std::uint32_t epoch, bool zero) {
  list_.clear();
  auto reach = [&](std::int32_t v) {
    if (v == o_.n || mark[v] == epoch) return;
    mark[v] = epoch;
    list_.push_back(v);
    if (zero) std::fill(row(v), row(v) + lanes_, 0.0);
  };
  for (const std::int32_t v : from) reach(v);
  for (std::size_t k = 0; k < list_.size(); ++k) {
    const std::int32_t v = list_[k];
    reach(o_.sire[v]);
    reach(o_.dam[v]);
  }
}

// Sorts list_ oldest first: by a pass over the marks when the ancestors are a large share of the
// animals up to the youngest (a deep pedigree), else by sorting.
void ColumnSweeps::in_order(const std::vector<std::uint32_t>& mark, std::uint32_t epoch) {
  const std::int32_t top = *std::max_element(list_.begin(), list_.end());
  if (static_cast<std::int64_t>(list_.size()) * 16 < top) {
    std::sort(list_.begin(), list_.end());
    return;
  }
  list_.clear();
  for (std::int32_t v = 0; v <= top; ++v) {
    if (mark[v] == epoch) list_.push_back(v);
  }
}

// y = T' x: from the youngest ancestor down, each passes half of its row to each parent.
void ColumnSweeps::up() {
  for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
    const std::int32_t v = *it;
    const double* __restrict r = row(v);
    for (const std::int32_t p : {o_.sire[v], o_.dam[v]}) {
      if (p == o_.n) continue;
      double* __restrict rp = row(p);
      for (std::int64_t c = 0; c < lanes_; ++c) rp[c] += 0.5 * r[c];
    }
  }
}

// w = T D y: from the oldest up, D times the animal's own y (zero off the up sweep's ancestors)
// plus the mean of its parents' w.
void ColumnSweeps::down() {
  for (const std::int32_t v : list_) {
    double* __restrict r = row(v);
    const double* __restrict s = row(o_.sire[v]);
    const double* __restrict d = row(o_.dam[v]);
    if (up_mark_[v] == up_epoch_) {
      const double dv = d_[v];
      for (std::int64_t c = 0; c < lanes_; ++c) r[c] = dv * r[c] + 0.5 * (s[c] + d[c]);
    } else {
      for (std::int64_t c = 0; c < lanes_; ++c) r[c] = 0.5 * (s[c] + d[c]);
    }
  }
}

}  // namespace gm
