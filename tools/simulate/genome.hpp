// Founder allele frequencies and the haplotypes of every pedigree animal.
#pragma once

#include <cstdint>
#include <vector>

#include "options.hpp"
#include "pedigree.hpp"

namespace gm::sim {

// Frequency of allele 2 in the founders, per marker.
std::vector<double> founder_frequencies(const Options& opt);

// Two haplotypes per animal, one bit per marker (1 = allele 2), packed 64 markers to a word.
// Markers are independent: each marker of a gamete comes from either haplotype of the parent
// with probability 1/2.
class Genomes {
 public:
  Genomes(std::int64_t nanimals, std::int64_t nloci);

  std::int64_t nloci() const { return nloci_; }
  std::int64_t words() const { return words_; }
  const std::uint64_t* paternal(std::int64_t animal) const { return hap(animal, 0); }
  const std::uint64_t* maternal(std::int64_t animal) const { return hap(animal, 1); }
  std::uint64_t* paternal(std::int64_t animal) { return hap(animal, 0); }
  std::uint64_t* maternal(std::int64_t animal) { return hap(animal, 1); }

 private:
  const std::uint64_t* hap(std::int64_t animal, int which) const {
    return bits_.data() + (2 * animal + which) * words_;
  }
  std::uint64_t* hap(std::int64_t animal, int which) {
    return bits_.data() + (2 * animal + which) * words_;
  }

  std::int64_t nloci_;
  std::int64_t words_;
  std::vector<std::uint64_t> bits_;
};

// Founders and unknown parents pass on haplotypes drawn from the founder frequencies; known
// parents pass on a Mendelian sample of their own two haplotypes.
Genomes simulate_genomes(const Pedigree& ped, const std::vector<double>& freq, const Options& opt);

}  // namespace gm::sim
