#pragma once
// The lines of a pedigree in a random order, for tests that the order of the file changes
// nothing.

#include <algorithm>
#include <random>
#include <vector>

#include "pedigree/pedigree.hpp"

namespace gm {

inline Pedigree shuffled_pedigree(const Pedigree& ped, std::mt19937_64& rng) {
  std::vector<std::size_t> perm(ped.animal.size());
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), rng);
  Pedigree shuffled;
  for (const std::size_t i : perm) {
    shuffled.animal.push_back(ped.animal[i]);
    shuffled.sire.push_back(ped.sire[i]);
    shuffled.dam.push_back(ped.dam[i]);
  }
  return shuffled;
}

}  // namespace gm
