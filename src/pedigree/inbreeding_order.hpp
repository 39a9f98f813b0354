#pragma once
// The pedigree as the inbreeding computation sees it: renumbered by depth, and its distinct
// matings, each with the parent whose column serves it in the indirect sweeps.

#include <cstdint>
#include <vector>

namespace gm {

// The pedigree renumbered by depth; within a depth by sire and dam, so that the rows of the
// parents of neighbouring animals lie close together.
struct DepthOrder {
  std::int32_t n = 0;
  std::vector<std::int32_t> old_of;     // former number of each animal
  std::vector<std::int32_t> sire, dam;  // n (a row of zeros in the sweeps) when unknown
  std::vector<std::int32_t> level;      // first animal of each depth, then n
  std::vector<std::int32_t> depth;      // 0 without known parents, else 1 + the deeper parent's
};

// sire[i] and dam[i] are numbers below i, or -1 when unknown.
DepthOrder depth_order(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam);

// The distinct matings, as (column parent, other parent), sorted by column. The column is the
// parent with more mates, so that one sweep serves as many matings as possible.
struct Matings {
  std::vector<std::uint64_t> key;     // column << 32 | other
  std::vector<std::int32_t> of_node;  // mating of each animal's parents, -1 when one is unknown
  // The column is the sire of the mating's first offspring (in the given order): a walk starts
  // from that sire, so that it sums in the order it always has.
  std::vector<char> column_is_sire;
};

inline std::uint64_t mating_key(std::int32_t column, std::int32_t other) {
  return static_cast<std::uint64_t>(column) << 32 | static_cast<std::uint32_t>(other);
}
inline std::int32_t column_of(std::uint64_t key) {
  return static_cast<std::int32_t>(key >> 32);
}
inline std::int32_t other_of(std::uint64_t key) {
  return static_cast<std::int32_t>(key & 0xffffffffu);
}

Matings matings(const DepthOrder& o);

}  // namespace gm
