/*
 * Renumbers a pedigree by depth and lists its distinct matings for the inbreeding sweeps.
 * depth_order gives each animal a depth and groups the animals by depth with a counting sort. It
 * then orders each depth by the new numbers of the parents and rewrites sire and dam in the new
 * numbering, with unknown becoming n. matings reads that DepthOrder and keeps each parent pair
 * once. It orients each pair so that the parent with more mates is the column, and maps every
 * animal whose parents are both known to its mating.
 */
#include "pedigree/inbreeding_order.hpp"

#include <algorithm>

namespace gm {

DepthOrder depth_order(const std::vector<std::int32_t>& sire,
                       const std::vector<std::int32_t>& dam) {
  DepthOrder o;
  o.n = static_cast<std::int32_t>(sire.size());
  const std::int32_t n = o.n;
  std::vector<std::int32_t> depth(n, 0);
  std::int32_t deepest = 0;
  // One pass is enough because each parent is numbered below its offspring, so the parent's depth
  // is final when the offspring is reached.
  for (std::int32_t i = 0; i < n; ++i) {
    if (sire[i] >= 0) depth[i] = std::max(depth[i], depth[sire[i]] + 1);
    if (dam[i] >= 0) depth[i] = std::max(depth[i], depth[dam[i]] + 1);
    deepest = std::max(deepest, depth[i]);
  }
  // Counting sort by depth: each depth is counted one slot up, so the prefix sums give each
  // depth's first animal and end with n. Depths {0,0,1} give counts [0,2,1] and level [0,2,3].
  o.level.assign(static_cast<std::size_t>(deepest) + 2, 0);
  for (const std::int32_t k : depth) ++o.level[k + 1];
  for (std::size_t k = 1; k < o.level.size(); ++k) o.level[k] += o.level[k - 1];
  o.old_of.resize(n);
  {
    std::vector<std::int32_t> next(o.level.begin(), o.level.end() - 1);
    for (std::int32_t i = 0; i < n; ++i) o.old_of[next[depth[i]]++] = i;
  }
  std::vector<std::int32_t> new_of(n);
  o.depth.resize(n);
  for (std::int32_t v = 0; v < n; ++v) o.depth[v] = depth[o.old_of[v]];
  o.sire.resize(n);
  o.dam.resize(n);
  // Unknown parents map to n, so within a depth they sort after every known parent; new_of is read
  // only for parents, whose shallower levels were numbered earlier.
  auto renumbered = [&](std::int32_t p) { return p >= 0 ? new_of[p] : n; };
  for (std::size_t k = 0; k + 1 < o.level.size(); ++k) {
    // The parents lie in shallower levels, whose new numbers are known.
    const auto first = o.old_of.begin() + o.level[k], last = o.old_of.begin() + o.level[k + 1];
    std::sort(first, last, [&](std::int32_t a, std::int32_t b) {
      const std::int32_t sa = renumbered(sire[a]), sb = renumbered(sire[b]);
      if (sa != sb) return sa < sb;
      const std::int32_t da = renumbered(dam[a]), db = renumbered(dam[b]);
      return da != db ? da < db : a < b;
    });
    for (std::int32_t v = o.level[k]; v < o.level[k + 1]; ++v) {
      const std::int32_t i = o.old_of[v];
      new_of[i] = v;
      o.sire[v] = renumbered(sire[i]);
      o.dam[v] = renumbered(dam[i]);
    }
  }
  return o;
}

Matings matings(const DepthOrder& o) {
  const std::int32_t n = o.n;
  std::vector<std::uint64_t> unordered;
  for (std::int32_t v = 0; v < n; ++v) {
    if (o.sire[v] < n && o.dam[v] < n) {
      unordered.push_back(mating_key(std::min(o.sire[v], o.dam[v]), std::max(o.sire[v], o.dam[v])));
    }
  }
  std::sort(unordered.begin(), unordered.end());
  unordered.erase(std::unique(unordered.begin(), unordered.end()), unordered.end());
  std::vector<std::int32_t> mates(n, 0);
  for (const std::uint64_t k : unordered) {
    ++mates[column_of(k)];
    // A self-mating counts once for its single parent.
    if (other_of(k) != column_of(k)) ++mates[other_of(k)];
  }
  auto oriented = [&](std::int32_t a, std::int32_t b) {
    const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
    // On a tie in mate counts, the lower number becomes the column.
    return mates[hi] > mates[lo] ? mating_key(hi, lo) : mating_key(lo, hi);
  };
  Matings m;
  m.key.reserve(unordered.size());
  for (const std::uint64_t k : unordered) m.key.push_back(oriented(column_of(k), other_of(k)));
  std::sort(m.key.begin(), m.key.end());
  m.of_node.assign(n, -1);
  m.column_is_sire.assign(m.key.size(), 0);
  std::vector<std::int32_t> first(m.key.size(), n);
  for (std::int32_t v = 0; v < n; ++v) {
    if (o.sire[v] < n && o.dam[v] < n) {
      // lower_bound always finds the key, since every known pair was put into unordered and
      // oriented the same way.
      const auto it = std::lower_bound(m.key.begin(), m.key.end(), oriented(o.sire[v], o.dam[v]));
      const auto p = static_cast<std::int32_t>(it - m.key.begin());
      m.of_node[v] = p;
      // Takes the orientation from the offspring with the smallest former number; first starts at
      // n, which is above every former number.
      if (o.old_of[v] < first[p]) {
        first[p] = o.old_of[v];
        m.column_is_sire[p] = column_of(*it) == o.sire[v];
      }
    }
  }
  return m;
}

}  // namespace gm
