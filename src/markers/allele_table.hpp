#pragma once
// Allele frequencies and marker selection: per map marker its two allele codes, their frequencies
// and whether it is used (the table mfreq), from all used animals, then optionally from the
// base-population animals (frequency method 10) or from the user file (method 11).

#include <cstdint>
#include <vector>

#include "config/settings.hpp"
#include "input/genotype_store.hpp"
#include "input/map_files.hpp"
#include "support/console.hpp"

namespace gm {

struct AlleleTable {
  std::vector<double> allele1;  // code of allele 1 (datatypes 2 and 3: 1.0)
  std::vector<double> allele2;  // code of allele 2 (datatypes 2 and 3: 2.0)
  std::vector<double> freq1;    // frequency of allele 1
  std::vector<double> freq2;    // frequency of allele 2, whose copies a genotype value counts
  std::vector<std::uint8_t> used;
  std::int32_t nloci = 0;  // markers in use

  std::int32_t nloci0() const { return static_cast<std::int32_t>(used.size()); }
  void release() { *this = AlleleTable(); }
};

// Frequencies from all used animals, the MAF rule and the map exclusion.
AlleleTable allele_frequencies(const GenotypeStore& store, const MapTable& map, double minmaf);

// Rows of the base animals: for each listed ID, the first row with that new ID; in row order, each
// row once. IDs that are no used animal are not in it.
std::vector<std::int64_t> base_rows(const std::vector<std::int64_t>& idnum,
                                    const std::vector<std::int64_t>& idbase);

// Frequency method 10: frequencies recomputed over the base rows. nbase is the length of the
// base-population list. The use flags do not change.
void base_population_frequencies(AlleleTable& t, const GenotypeStore& store,
                                 const std::vector<std::int64_t>& rows, std::int64_t nbase);

// Frequency method 11: frequencies from the user file where it lists the marker (first entry of a
// name) with 0 < frequency < 1. The use flags do not change. Returns the number of used markers
// whose frequency the file gave.
std::int32_t user_frequencies(AlleleTable& t, const MapTable& map, const UserFreqs& user);

}  // namespace gm
