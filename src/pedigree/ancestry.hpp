#pragma once
// The used animals and all their ancestors, numbered parents first: the part of the pedigree that
// A11 and the inbreeding of its animals depend on.

#include <cstdint>
#include <vector>

#include "pedigree/pedigree_index.hpp"

namespace gm {

// Unknown parents are -1 in sire and dam, and node m (a row of zeros in the sweeps) in psire and
// pdam.
struct Ancestry {
  std::int32_t m = 0;
  std::vector<std::int32_t> sire, dam;
  std::vector<std::int32_t> psire, pdam;
  std::vector<std::int32_t> node;  // node of each used animal, -1 when not in the pedigree
};

Ancestry ancestry(const PedigreeIndex& ix, const std::vector<std::int64_t>& idused);

}  // namespace gm
