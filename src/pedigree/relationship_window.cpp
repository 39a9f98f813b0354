#include "pedigree/relationship_window.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <new>
#include <queue>

#include "linalg/threads.hpp"
#include "support/error.hpp"

namespace gm {

RelationshipWindow::RelationshipWindow(const std::vector<std::int32_t>& sire,
                                       const std::vector<std::int32_t>& dam,
                                       const std::vector<char>& keep)
    : sire_(sire), dam_(dam), keep_(keep) {
  plan();
}

RelationshipWindow::~RelationshipWindow() = default;

void RelationshipWindow::Release::operator()(double* p) const {
  std::free(p);
}

namespace {

// The square in 2 MB pages where the system gives them: an animal's values with all live ones
// are spread over a whole row of tiles, and with small pages nearly every tile would miss the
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
void RelationshipWindow::plan() {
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
  chunk_groups_.clear();
  chunk_group_start_.assign(1, 0);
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
        chunk_groups_.push_back(group);
        filled = 0;
        death = -1;
      }
      slot_[v] = group * kGroup + filled++;
      death = std::max(death, last_use[v]);
    }
    close();
    chunk_group_start_.push_back(static_cast<std::int32_t>(chunk_groups_.size()));
    used_[c] = groups;
    for (const std::int32_t g : dies[c]) {
      free_groups.push(g);
      free_list_.push_back(g);
    }
    freed_[c + 1] = static_cast<std::int32_t>(free_list_.size());
  }
  groups_ = groups;
  capacity_ = static_cast<std::int64_t>(groups) * kGroup;
}

// The chunk's groups marked, and the groups whose animals were done with in the chunk before
// marked free.
void RelationshipWindow::begin(std::size_t c) {
  for (std::int32_t k = c > 0 ? freed_[c - 1] : 0; k < freed_[c]; ++k) {
    std::fill_n(live_.begin() + static_cast<std::int64_t>(free_list_[k]) * kGroup, kGroup,
                std::int32_t{-1});
  }
  if (c > 0) {
    for (std::int32_t k = chunk_group_start_[c - 1]; k < chunk_group_start_[c]; ++k) {
      in_chunk_[chunk_groups_[k]] = 0;
    }
  }
  for (std::int32_t k = chunk_group_start_[c]; k < chunk_group_start_[c + 1]; ++k) {
    in_chunk_[chunk_groups_[k]] = 1;
    stamp_[chunk_groups_[k]] = static_cast<std::int32_t>(c);
  }
  parent_slots_.clear();
  for (std::int32_t v = chunk_[c]; v < chunk_[c + 1]; ++v) {
    if (slot_[v] < 0) continue;
    const std::int32_t s = sire_[v], d = dam_[v];
    parent_slots_.push_back({slot_[v], {s >= 0 ? slot_[s] : -1, d >= 0 ? slot_[d] : -1}});
  }
}

// The values of the chunk's animals with the groups [g0, g1) of older animals: the mean of their
// parents' values. Each group range is independent of the others: the values of a chunk group
// with an older group are in their one tile, which only the thread of the older group touches.
// An animal's parents come before it, so a parent of the same chunk has its values with these
// groups by then.
void RelationshipWindow::new_rows(std::int64_t g0, std::int64_t g1) {
  constexpr std::int64_t kBlock = 8;
  std::int64_t block[kBlock];
  for (std::int64_t b0 = g0; b0 < g1;) {
    // The next few groups of older animals (or free): the chunk's own are left to complete().
    std::int64_t nb = 0;
    for (; b0 < g1 && nb < kBlock; ++b0) {
      if (!in_chunk_[b0]) block[nb++] = b0;
    }
    // The parents' values are far apart in memory and each is needed once per animal: they are
    // fetched a few animals ahead, as no hardware prefetch guesses them.
    const std::size_t count = parent_slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) {
        for (const std::int32_t x : parent_slots_[i + kAhead].from) {
          if (x < 0) continue;
          for (std::int64_t b = 0; b < nb; ++b) {
            const Piece p = piece(x, block[b]);
            if (p.stride == 1) {
              __builtin_prefetch(p.at);
              __builtin_prefetch(p.at + 8);
            } else {
              for (std::int32_t k = 0; k < kGroup; ++k) __builtin_prefetch(p.at + k * kGroup);
            }
          }
        }
      }
      const auto [xv, xs, xd] = parent_slots_[i].all();
      for (std::int64_t b = 0; b < nb; ++b) {
        const Piece r = piece(xv, block[b]);
        if (xs >= 0 && xd >= 0) {
          const Piece ps = piece(xs, block[b]), pd = piece(xd, block[b]);
          if ((r.stride | ps.stride | pd.stride) == 1) {
            const double* __restrict rs = ps.at;
            const double* __restrict rd = pd.at;
            double* __restrict to = r.at;
            for (std::int32_t k = 0; k < kGroup; ++k) to[k] = 0.5 * (rd[k] + rs[k]);
          } else {
            for (std::int32_t k = 0; k < kGroup; ++k) {
              r.at[k * r.stride] = 0.5 * (pd.at[k * pd.stride] + ps.at[k * ps.stride]);
            }
          }
        } else if (xs >= 0 || xd >= 0) {
          const Piece pp = piece(xs >= 0 ? xs : xd, block[b]);
          for (std::int32_t k = 0; k < kGroup; ++k) r.at[k * r.stride] = 0.5 * pp.at[k * pp.stride];
        } else {
          for (std::int32_t k = 0; k < kGroup; ++k) r.at[k * r.stride] = 0.0;
        }
      }
    }
  }
}

// F of the chunk's animals, and their values with the earlier animals of the chunk and with
// themselves, animal by animal (in a tile on the diagonal both halves).
void RelationshipWindow::complete(std::size_t c, std::vector<double>& f) {
  auto half = [&](std::int32_t p, std::int32_t j) { return p >= 0 ? get(p, j) : 0.0; };
  auto put = [&](std::int32_t x, std::int32_t y, double value) {
    *at(x, y) = value;
    if (x / kGroup == y / kGroup) *at(y, x) = value;
  };
  for (std::int32_t v = chunk_[c]; v < chunk_[c + 1]; ++v) {
    const std::int32_t s = sire_[v], d = dam_[v];
    f[v] = s >= 0 && d >= 0 ? 0.5 * get(s, d) : 0.0;
    if (slot_[v] < 0) continue;
    const std::int32_t x = slot_[v];
    for (std::int32_t j = chunk_[c]; j < v; ++j) {
      if (slot_[j] >= 0) put(x, slot_[j], 0.5 * (half(d, j) + half(s, j)));
    }
    put(x, x, 1.0 + f[v]);
    live_[x] = v;
  }
}

std::vector<double> RelationshipWindow::run(unsigned threads) {
  const auto m = static_cast<std::int32_t>(sire_.size());
  std::vector<double> f(m, 0.0);
  if (capacity_ == 0) return f;  // nobody is a parent
  w_.reset(allocate("pedigree relationships", [&] { return allocate_square(bytes() / 8); }));
  live_.assign(capacity_, -1);
  in_chunk_.assign(groups_, 0);
  stamp_.assign(groups_, -1);
  if (threads == 0) threads = static_cast<unsigned>(std::max(1, thread_count()));
  threads = static_cast<unsigned>(std::clamp<std::int64_t>(threads, 1, groups_ / 4 + 1));
  const std::size_t chunks = chunk_.size() - 1;
  // Each thread its range of groups: every value is computed the same whatever splits them.
  auto part = [&](std::int64_t total, unsigned t) {
    return std::pair{total * t / threads, total * (t + 1) / threads};
  };
  begin(0);
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  auto work = [&](unsigned t) {
    for (std::size_t c = 0; c < chunks; ++c) {
      const auto [g0, g1] = part(used_[c], t);
      new_rows(g0, g1);
      if (threads > 1) sync.arrive_and_wait();
      if (t == 0) {
        complete(c, f);
        if (c + 1 < chunks) begin(c + 1);
      }
      if (threads > 1) sync.arrive_and_wait();
    }
  };
  run_on_threads(threads, work);
  return f;
}

}  // namespace gm
