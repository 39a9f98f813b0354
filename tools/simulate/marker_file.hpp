// The marker genotype file in the chosen layout and data type.
#pragma once

#include <string>

#include "genome.hpp"
#include "options.hpp"
#include "pedigree.hpp"
#include "plink_files.hpp"

namespace gm::sim {

// Whether the marker lines are written with separators. Data type 3 is always read in the
// delimited layout, so its lines keep their separators even when --layout fixed is chosen.
inline bool writes_delimited(const Options& opt) {
  return !opt.fixed || opt.datatype == 3;
}

// One line per genotyped animal, in pedigree order: the marker-file ID, the skipped fields, then
// the codes of every marker in map order.
// With bed, the same genotypes also go into its records (data types 1 and 2, and 3 without
// dosages).
void write_marker_file(const std::string& path, const Options& opt, const Pedigree& ped,
                       const Genomes& genomes, BedRecords* bed = nullptr);

}  // namespace gm::sim
