#include "pedigree/relationship_square.hpp"

#include <algorithm>
#include <barrier>

#include "linalg/threads.hpp"
#include "support/error.hpp"

namespace gm {

// The rows of the chunk's animals over the slots [y0, y1): the mean of the parents' rows. The
// values at the slots of the chunk's own animals are not yet right (complete() and mirror() set
// them); each slot range is independent of the others.
void RelationshipSquare::new_rows(std::size_t c, std::int64_t y0, std::int64_t y1) {
  for (std::int32_t v = plan_.chunk[c]; v < plan_.chunk[c + 1]; ++v) {
    if (plan_.slot[v] < 0) continue;
    double* __restrict r = row(plan_.slot[v]);
    const std::int32_t s = sire_[v], d = dam_[v];
    if (s >= 0 && d >= 0) {
      const double* __restrict rs = row(plan_.slot[s]);
      const double* __restrict rd = row(plan_.slot[d]);
      for (std::int64_t y = y0; y < y1; ++y) r[y] = 0.5 * (rd[y] + rs[y]);
    } else if (s >= 0 || d >= 0) {
      const double* __restrict rp = row(plan_.slot[s >= 0 ? s : d]);
      for (std::int64_t y = y0; y < y1; ++y) r[y] = 0.5 * rp[y];
    } else {
      std::fill(r + y0, r + y1, 0.0);
    }
  }
}

// F of the chunk's animals, and the values of their rows with the earlier animals of the chunk
// and with themselves, animal by animal.
void RelationshipSquare::complete(std::size_t c, std::vector<double>& f) {
  // The groups whose animals were done with in the chunk before.
  for (std::int32_t k = c > 0 ? plan_.freed[c - 1] : 0; k < plan_.freed[c]; ++k) {
    std::fill_n(live_.begin() + plan_.free_list[k] * kGroup, kGroup, std::int32_t{-1});
  }
  groups_.clear();
  auto half = [&](std::int32_t p, std::int32_t j) { return p >= 0 ? get(p, j) : 0.0; };
  for (std::int32_t v = plan_.chunk[c]; v < plan_.chunk[c + 1]; ++v) {
    const std::int32_t s = sire_[v], d = dam_[v];
    f[v] = s >= 0 && d >= 0 ? 0.5 * get(s, d) : 0.0;
    if (plan_.slot[v] < 0) continue;
    double* r = row(plan_.slot[v]);
    for (std::int32_t j = plan_.chunk[c]; j < v; ++j) {
      if (plan_.slot[j] >= 0) r[plan_.slot[j]] = 0.5 * (half(d, j) + half(s, j));
    }
    r[plan_.slot[v]] = 1.0 + f[v];
    live_[plan_.slot[v]] = v;
    const std::int32_t g = plan_.slot[v] / kGroup * kGroup;
    if (std::find(groups_.begin(), groups_.end(), g) == groups_.end()) groups_.push_back(g);
  }
}

// The chunk's columns into the rows [r0, r1) of the live animals: A(y, j) = A(j, y) for every
// animal j of the chunk later than the animal y of the row. Group by group: a row takes the
// group's values in two whole cache lines, fetched some rows ahead, since rows lie too far apart
// for any hardware prefetch and waiting for each line in turn would be most of the time here;
// the values come from the group's rows, read front to back.
void RelationshipSquare::mirror(std::size_t c, std::int64_t r0, std::int64_t r1) {
  const double* from[kGroup];
  std::int32_t animal[kGroup];
  for (const std::int32_t g : groups_) {
    std::int32_t count = 0;
    while (count < kGroup && live_[g + count] >= plan_.chunk[c]) {
      animal[count] = live_[g + count];
      from[count] = row(g + count);
      ++count;
    }
    for (std::int64_t y = r0; y < r1; ++y) {
      if (y + kAhead < r1) {
        const double* ahead = row(static_cast<std::int32_t>(y + kAhead)) + g;
        __builtin_prefetch(ahead, 1);
        __builtin_prefetch(ahead + 8, 1);
      }
      const std::int32_t owner = live_[y];
      if (owner < 0) continue;
      double* __restrict r = row(static_cast<std::int32_t>(y)) + g;
      if (owner < plan_.chunk[c]) {
        for (std::int32_t b = 0; b < count; ++b) r[b] = from[b][y];
      } else {
        for (std::int32_t b = 0; b < count; ++b) {
          if (animal[b] > owner) r[b] = from[b][y];
        }
      }
    }
  }
}

std::vector<double> RelationshipSquare::run(unsigned threads) {
  const auto m = static_cast<std::int32_t>(sire_.size());
  std::vector<double> f(m, 0.0);
  if (capacity_ == 0) return f;  // nobody is a parent
  w_ = allocate("pedigree relationships",
                [&] { return allocate_huge_pages(capacity_ * capacity_); });
  live_.assign(capacity_, -1);
  if (threads == 0) threads = static_cast<unsigned>(std::max(1, thread_count()));
  threads =
      static_cast<unsigned>(std::clamp<std::int64_t>(threads, 1, capacity_ / (4 * kGroup) + 1));
  const std::size_t chunks = plan_.chunk.size() - 1;
  // Slot ranges in whole cache lines, the same whatever splits them.
  auto part = [&](std::int64_t total, unsigned t) {
    const std::int64_t lines = (total + 7) / 8;
    return std::pair{std::min(total, lines * t / threads * 8),
                     std::min(total, lines * (t + 1) / threads * 8)};
  };
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  auto work = [&](unsigned t) {
    for (std::size_t c = 0; c < chunks; ++c) {
      const auto [y0, y1] = part(std::int64_t{plan_.used[c]} * kGroup, t);
      new_rows(c, y0, y1);
      if (threads > 1) sync.arrive_and_wait();
      if (t == 0) complete(c, f);
      if (threads > 1) sync.arrive_and_wait();
      mirror(c, y0, y1);
      if (threads > 1) sync.arrive_and_wait();
    }
  };
  run_on_threads(threads, work);
  return f;
}

}  // namespace gm
