#include "pedigree/relationship_square.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <new>
#include <queue>

#include "linalg/threads.hpp"
#include "support/error.hpp"

namespace gm {

RelationshipSquare::RelationshipSquare(const std::vector<std::int32_t>& sire,
                                       const std::vector<std::int32_t>& dam,
                                       const std::vector<char>& keep)
    : sire_(sire), dam_(dam), keep_(keep) {
  plan();
}

RelationshipSquare::~RelationshipSquare() = default;

void RelationshipSquare::Release::operator()(double* p) const {
  std::free(p);
}

namespace {

// The square in 2 MB pages where the system gives them: copying a chunk's columns touches a few
// lines in every row, rows far apart, and with small pages nearly every touch misses the
// translation buffer.
double* allocate_square(std::int64_t values) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t bytes = (static_cast<std::size_t>(values) * 8 + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(kHuge, bytes);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // only advice: without it the pages are small
#endif
  return static_cast<double*>(p);
}

}  // namespace

// Chunks, slots and the freeing of slots, decided before anything is allocated: an animal has a
// row from its own chunk to the chunk of its last offspring (to the end when kept), and a group of
// slots is given back when the last of its animals is done with. Freed groups are taken again
// lowest first, so that the slots in use stay packed at the front.
void RelationshipSquare::plan() {
  const auto m = static_cast<std::int32_t>(sire_.size());
  std::vector<std::int32_t> last_use(m, -1);
  for (std::int32_t v = 0; v < m; ++v) {
    if (sire_[v] >= 0) last_use[sire_[v]] = v;
    if (dam_[v] >= 0) last_use[dam_[v]] = v;
  }
  for (std::int32_t v = 0; v < m; ++v) {
    if (keep_[v]) last_use[v] = m;
  }
  chunk_.assign(1, 0);
  for (std::int32_t v = 0, rows = 0; v < m; ++v) {
    if (last_use[v] < 0) continue;
    if (rows == kChunk) {
      chunk_.push_back(v);
      rows = 0;
    }
    ++rows;
  }
  chunk_.push_back(m);
  const std::size_t chunks = chunk_.size() - 1;
  auto chunk_of = [&](std::int32_t v) {
    return static_cast<std::size_t>(std::upper_bound(chunk_.begin(), chunk_.end(), v) -
                                    chunk_.begin() - 1);
  };

  slot_.assign(m, -1);
  used_.assign(chunks, 0);
  std::vector<std::vector<std::int32_t>> dies(chunks);
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> free_groups;
  std::int32_t groups = 0;
  freed_.assign(chunks + 1, 0);
  std::vector<std::int32_t> rows;
  for (std::size_t c = 0; c < chunks; ++c) {
    // A group lives as long as its longest-living animal: animals that are done with at about the
    // same time share one.
    rows.clear();
    for (std::int32_t v = chunk_[c]; v < chunk_[c + 1]; ++v) {
      if (last_use[v] >= 0) rows.push_back(v);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::int32_t a, std::int32_t b) { return last_use[a] < last_use[b]; });
    std::int32_t group = -1, filled = kGroup, death = -1;
    auto close = [&] {
      if (group >= 0 && death < m) dies[chunk_of(death)].push_back(group);
    };
    for (const std::int32_t v : rows) {
      if (filled == kGroup) {
        close();
        if (free_groups.empty()) {
          group = groups++;
        } else {
          group = free_groups.top();
          free_groups.pop();
        }
        filled = 0;
        death = -1;
      }
      slot_[v] = group * kGroup + filled++;
      death = std::max(death, last_use[v]);
    }
    close();
    used_[c] = groups * kGroup;
    for (const std::int32_t g : dies[c]) {
      free_groups.push(g);
      free_list_.push_back(g);
    }
    freed_[c + 1] = static_cast<std::int32_t>(free_list_.size());
  }
  capacity_ = static_cast<std::int64_t>(groups) * kGroup;
}

// The rows of the chunk's animals over the slots [y0, y1): the mean of the parents' rows. The
// values at the slots of the chunk's own animals are not yet right (complete() and mirror() set
// them); each slot range is independent of the others.
void RelationshipSquare::new_rows(std::size_t c, std::int64_t y0, std::int64_t y1) {
  for (std::int32_t v = chunk_[c]; v < chunk_[c + 1]; ++v) {
    if (slot_[v] < 0) continue;
    double* __restrict r = row(slot_[v]);
    const std::int32_t s = sire_[v], d = dam_[v];
    if (s >= 0 && d >= 0) {
      const double* __restrict rs = row(slot_[s]);
      const double* __restrict rd = row(slot_[d]);
      for (std::int64_t y = y0; y < y1; ++y) r[y] = 0.5 * (rd[y] + rs[y]);
    } else if (s >= 0 || d >= 0) {
      const double* __restrict rp = row(slot_[s >= 0 ? s : d]);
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
  for (std::int32_t k = c > 0 ? freed_[c - 1] : 0; k < freed_[c]; ++k) {
    std::fill_n(live_.begin() + free_list_[k] * kGroup, kGroup, std::int32_t{-1});
  }
  groups_.clear();
  auto half = [&](std::int32_t p, std::int32_t j) { return p >= 0 ? get(p, j) : 0.0; };
  for (std::int32_t v = chunk_[c]; v < chunk_[c + 1]; ++v) {
    const std::int32_t s = sire_[v], d = dam_[v];
    f[v] = s >= 0 && d >= 0 ? 0.5 * get(s, d) : 0.0;
    if (slot_[v] < 0) continue;
    double* r = row(slot_[v]);
    for (std::int32_t j = chunk_[c]; j < v; ++j) {
      if (slot_[j] >= 0) r[slot_[j]] = 0.5 * (half(d, j) + half(s, j));
    }
    r[slot_[v]] = 1.0 + f[v];
    live_[slot_[v]] = v;
    const std::int32_t g = slot_[v] / kGroup * kGroup;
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
    while (count < kGroup && live_[g + count] >= chunk_[c]) {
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
      if (owner < chunk_[c]) {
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
  w_.reset(
      allocate("pedigree relationships", [&] { return allocate_square(capacity_ * capacity_); }));
  live_.assign(capacity_, -1);
  if (threads == 0) threads = static_cast<unsigned>(std::max(1, thread_count()));
  threads =
      static_cast<unsigned>(std::clamp<std::int64_t>(threads, 1, capacity_ / (4 * kGroup) + 1));
  const std::size_t chunks = chunk_.size() - 1;
  // Slot ranges in whole cache lines, the same whatever splits them.
  auto part = [&](std::int64_t total, unsigned t) {
    const std::int64_t lines = (total + 7) / 8;
    return std::pair{std::min(total, lines * t / threads * 8),
                     std::min(total, lines * (t + 1) / threads * 8)};
  };
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  auto work = [&](unsigned t) {
    for (std::size_t c = 0; c < chunks; ++c) {
      const auto [y0, y1] = part(used_[c], t);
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
