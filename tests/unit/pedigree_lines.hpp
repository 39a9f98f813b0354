#pragma once
// A pedigree from its lines (animal, sire, dam as new IDs), for tests that write one by hand.

#include <array>
#include <cstdint>
#include <vector>

#include "pedigree/pedigree.hpp"

namespace gm {

inline Pedigree pedigree_of_lines(const std::vector<std::array<std::int64_t, 3>>& lines) {
  Pedigree p;
  for (const auto& l : lines) {
    p.animal.push_back(l[0]);
    p.sire.push_back(l[1]);
    p.dam.push_back(l[2]);
  }
  return p;
}

}  // namespace gm
