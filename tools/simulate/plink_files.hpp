// The same genotypes as PLINK 1 binary files: marker.bed (SNP-major), marker.bim, marker.fam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.hpp"
#include "pedigree.hpp"

namespace gm::sim {

// The .bed records, filled animal by animal as the marker file is written, so both hold the same
// genotypes and the same missing values. One record of ceil(n/4) bytes per marker, 2 bits per
// animal, the first animal in the lowest bits.
class BedRecords {
 public:
  BedRecords(std::int64_t nanimals, std::int64_t nloci);
  // The genotype of animal i (its line in the marker file, 0-based) at marker l: the count of
  // allele 2 (0, 1, 2), or -1 when missing.
  void set(std::int64_t i, std::int64_t l, int count) {
    static constexpr unsigned char kBits[] = {0, 2, 3};  // 00, 10, 11; 01 is missing
    const unsigned char bits = count < 0 ? 1 : kBits[count];
    bytes_[static_cast<std::size_t>(l * per_marker_ + (i >> 2))] |=
        static_cast<unsigned char>(bits << (2 * (i & 3)));
  }
  void write(const std::string& path) const;

 private:
  std::int64_t per_marker_;
  std::vector<unsigned char> bytes_;
};

// The .bim (chromosome 1, marker name, 0, position, allele 1, allele 2: allele 2 is the one
// counted) and the .fam (family 1, marker-file ID, parents unknown, sex unknown, phenotype -9).
void write_bim_file(const std::string& path, const Options& opt);
void write_fam_file(const std::string& path, const Options& opt, const Pedigree& ped);

}  // namespace gm::sim
