#include "pedigree/relationship_window.hpp"

#include <algorithm>
#include <barrier>

#include "linalg/threads.hpp"
#include "support/error.hpp"

namespace gm {

// The chunk's groups marked, and the groups whose animals were done with in the chunk before
// marked free.
void RelationshipWindow::begin(std::size_t c) {
  for (std::int32_t k = c > 0 ? plan_.freed[c - 1] : 0; k < plan_.freed[c]; ++k) {
    std::fill_n(live_.begin() + static_cast<std::int64_t>(plan_.free_list[k]) * kGroup, kGroup,
                std::int32_t{-1});
  }
  if (c > 0) {
    for (std::int32_t k = plan_.chunk_group_start[c - 1]; k < plan_.chunk_group_start[c]; ++k) {
      in_chunk_[plan_.chunk_groups[k]] = 0;
    }
  }
  for (std::int32_t k = plan_.chunk_group_start[c]; k < plan_.chunk_group_start[c + 1]; ++k) {
    in_chunk_[plan_.chunk_groups[k]] = 1;
    stamp_[plan_.chunk_groups[k]] = static_cast<std::int32_t>(c);
  }
  parent_slots_.clear();
  for (std::int32_t v = plan_.chunk[c]; v < plan_.chunk[c + 1]; ++v) {
    if (plan_.slot[v] < 0) continue;
    const std::int32_t s = sire_[v], d = dam_[v];
    parent_slots_.push_back(
        {plan_.slot[v], {s >= 0 ? plan_.slot[s] : -1, d >= 0 ? plan_.slot[d] : -1}});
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
  for (std::int32_t v = plan_.chunk[c]; v < plan_.chunk[c + 1]; ++v) {
    const std::int32_t s = sire_[v], d = dam_[v];
    f[v] = s >= 0 && d >= 0 ? 0.5 * get(s, d) : 0.0;
    if (plan_.slot[v] < 0) continue;
    const std::int32_t x = plan_.slot[v];
    for (std::int32_t j = plan_.chunk[c]; j < v; ++j) {
      if (plan_.slot[j] >= 0) put(x, plan_.slot[j], 0.5 * (half(d, j) + half(s, j)));
    }
    put(x, x, 1.0 + f[v]);
    live_[x] = v;
  }
}

std::vector<double> RelationshipWindow::run(unsigned threads) {
  const auto m = static_cast<std::int32_t>(sire_.size());
  std::vector<double> f(m, 0.0);
  if (capacity_ == 0) return f;  // nobody is a parent
  w_ = allocate("pedigree relationships", [&] { return allocate_huge_pages(bytes() / 8); });
  live_.assign(capacity_, -1);
  in_chunk_.assign(groups_, 0);
  stamp_.assign(groups_, -1);
  if (threads == 0) threads = static_cast<unsigned>(std::max(1, thread_count()));
  threads = static_cast<unsigned>(std::clamp<std::int64_t>(threads, 1, groups_ / 4 + 1));
  const std::size_t chunks = plan_.chunk.size() - 1;
  // Each thread its range of groups: every value is computed the same whatever splits them.
  auto part = [&](std::int64_t total, unsigned t) {
    return std::pair{total * t / threads, total * (t + 1) / threads};
  };
  begin(0);
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  auto work = [&](unsigned t) {
    for (std::size_t c = 0; c < chunks; ++c) {
      const auto [g0, g1] = part(plan_.used[c], t);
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
