// Simulated pedigree: founders, then generations of offspring of earlier generations.
#pragma once

#include <cstdint>
#include <vector>

#include "options.hpp"

namespace gm::sim {

inline constexpr std::int64_t kUnknown = -1;

struct Animal {
  std::int64_t sire = kUnknown;  // index into Pedigree::animals, kUnknown when not known
  std::int64_t dam = kUnknown;
  std::int64_t generation = 0;  // 0 for founders
};

struct Pedigree {
  std::vector<Animal> animals;                 // parents always before their offspring
  std::vector<std::int64_t> genotyped;         // indices of the genotyped animals, increasing
  std::vector<std::int64_t> generation_start;  // first index of each generation, plus the end
};

Pedigree simulate_pedigree(const Options& opt);

}  // namespace gm::sim
