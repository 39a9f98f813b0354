#pragma once
// The parent-progeny check: for every pedigree line whose animal and recorded sire (or dam) are
// both used genotyped animals, the used markers at which the two carry opposing homozygotes (0
// against 2 copies of allele 2) over the markers genotyped in both. A true parent and its
// offspring share an allele at every marker, so a rate well above the genotyping error rate
// points to a wrong parent or a sample mix-up.
//
// The genotype classes are those of the integer product (fill_class_row; a dosage is rounded to
// the nearest class), packed per animal into three bit planes of 64-marker words: homozygote 0,
// homozygote 2, genotyped. A pair's counts are then popcounts of a few word operations per 64
// markers.

#include <cstdint>
#include <vector>

#include "input/genotype_store.hpp"
#include "input/map_files.hpp"
#include "markers/marker_matrix.hpp"
#include "pedigree/pedigree.hpp"
#include "qc/qc_results.hpp"

namespace gm {

// One genotyped parent-progeny pair: rows of the genotype store.
struct ProgenyPair {
  std::int64_t offspring = 0;
  std::int64_t parent = 0;
  bool sire = true;
};

// The pairs of the pedigree in line order (sire before dam), each once: lines whose animal and
// parent are rows of idnum (the new ID of each store row; the first row of an ID counts).
std::vector<ProgenyPair> genotyped_pairs(const Pedigree& ped,
                                         const std::vector<std::int64_t>& idnum);

// Conflicts and compared markers of each pair, and per used marker the pairs with opposing
// homozygotes and the pairs genotyped in both.
struct ConflictCounts {
  std::vector<std::int64_t> pair_conflicts, pair_compared;   // per pair
  std::vector<std::int64_t> marker_conflicts, marker_pairs;  // per used marker (column)
};
ConflictCounts count_conflicts(const GenotypeStore& store, const MarkerScaling& ms,
                               const std::vector<ProgenyPair>& pairs);

// The whole check: the pairs' rates, the pairs above max_pair (highest rate first) and the
// markers above max_marker (highest rate first).
ParentProgenyStats parent_progeny_check(const GenotypeStore& store, const MarkerScaling& ms,
                                        const MapTable& map, const Pedigree& ped,
                                        const std::vector<std::int64_t>& idnum, double max_pair,
                                        double max_marker);

}  // namespace gm
