// The small files around the marker file: ID, map, pedigree, base-population and
// allele-frequency files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.hpp"
#include "pedigree.hpp"

namespace gm::sim {

// Use code (1 or 0) of each genotyped animal, in the order of Pedigree::genotyped.
std::vector<int> use_codes(const Options& opt, const Pedigree& ped);

// Marker-file ID, new ID and use code per line: the genotyped animals in marker-file order, or
// with --herd every pedigree animal in pedigree order (those without genotypes coded 1).
void write_id_file(const std::string& path, const Options& opt, const Pedigree& ped,
                   const std::vector<int>& use);

// Marker name, map code and weight per marker, in the order of the marker columns.
void write_map_file(const std::string& path, const Options& opt);

// Animal, sire and dam as new IDs, 0 for an unknown parent; parents before offspring.
void write_pedigree_file(const std::string& path, const Options& opt, const Pedigree& ped);

// New IDs of the used genotyped animals of the oldest generation that has any; returns their count.
std::int64_t write_base_file(const std::string& path, const Options& opt, const Pedigree& ped,
                             const std::vector<int>& use);

// Marker name and founder frequency of allele 2 for a random subset of the markers, in map order;
// returns the number of lines.
std::int64_t write_frequency_file(const std::string& path, const Options& opt,
                                  const std::vector<double>& freq);

}  // namespace gm::sim
