#pragma once
// For every pair of animals, the number of used markers genotyped in both: N(i,k) = L - miss(i) -
// miss(k) + both(i,k), exact, with both(i,k) from the lists of the animals missing at each used
// marker, so that the cost follows the number of missing genotypes, not n^2 x L.

#include <cstdint>
#include <vector>

#include "input/genotype_store.hpp"
#include "markers/marker_matrix.hpp"

namespace gm {

class PairCounts {
 public:
  PairCounts() = default;
  PairCounts(const GenotypeStore& store, const MarkerScaling& ms);

  // N(i, k) for k = 0 .. i of the rows i = first .. end - 1, one after the other (row i holds
  // i + 1 values). Several threads may ask for blocks of rows at once.
  void rows(std::int64_t first, std::int64_t end, float* out) const;

 private:
  std::int64_t n_ = 0;
  std::int32_t nloci_ = 0;
  std::vector<std::int32_t> miss_;   // missing genotypes of each animal
  std::vector<std::int64_t> start_;  // marker j's animals: rows_[start_[j] .. start_[j+1])
  std::vector<std::int64_t> rows_;   // animals missing at each marker, in increasing order
};

}  // namespace gm
