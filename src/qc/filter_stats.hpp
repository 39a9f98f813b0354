#pragma once
// The statistics of the quality-control filters, from passes over the genotype store on its stored
// values: per marker the genotype counts, the call rate and the Hardy-Weinberg exact p-value; per
// animal the call rate over a set of markers. And the removal of animals from the store.

#include <cstdint>
#include <vector>

#include "input/genotype_store.hpp"

namespace gm {

// Genotype counts of each map marker over the rows of the store: homozygotes of allele 1,
// heterozygotes, homozygotes of allele 2 (the missing genotypes are the rest of the rows).
//   datatype 1: allele 1 and 2 are the smallest and largest nonzero code of the marker (as the
//               allele frequencies take them); a genotype with either allele 0 is missing; both
//               alleles the smallest code is a homozygote of allele 1, both the largest (when it
//               differs) one of allele 2, and any other pair (a third code among them) counts as
//               a heterozygote, as in M;
//   datatype 2: the values 0, 1 and 2;
//   datatype 3: the value rounded to the nearest of 0, 1 and 2 (halves up); NaN is missing.
// Markers whose in_use flag is 0 are not counted (all zero).
struct GenotypeCounts {
  std::vector<std::int64_t> hom1, het, hom2;
  std::int64_t called(std::int32_t l) const { return hom1[l] + het[l] + hom2[l]; }
};
GenotypeCounts marker_genotype_counts(const GenotypeStore& store,
                                      const std::vector<std::uint8_t>& in_use);

// Per marker in use: the share of the rows genotyped, the Hardy-Weinberg exact p-value and its
// log10 (hwe_exact_log10_p: finite also where the p-value underflows to 0); kNotComputed (NaN)
// for the others.
struct MarkerStats {
  std::vector<double> call_rate;
  std::vector<double> hwe_p;
  std::vector<double> hwe_log10_p;
};
MarkerStats marker_stats(const GenotypeStore& store, const std::vector<std::uint8_t>& in_use);

// Per row of the store: the share of the markers whose flag is 1 at which it is genotyped (NaN
// when no flag is 1).
std::vector<double> animal_call_rates(const GenotypeStore& store,
                                      const std::vector<std::uint8_t>& markers);

// Keeps the rows whose flag is 1, in their order (the genotypes, idnum and nanimals).
void keep_rows(GenotypeStore& store, const std::vector<std::uint8_t>& keep);

}  // namespace gm
