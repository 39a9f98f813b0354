#pragma once
// The Hardy-Weinberg exact test of one biallelic marker (Wigginton, Cutler and Abecasis 2005).

#include <cstdint>

namespace gm {

// The p-value of the exact test for the genotype counts (homozygotes of allele 1, heterozygotes,
// homozygotes of allele 2): the probability, given the allele counts, of the heterozygote counts
// no more likely than the observed one (a configuration within a relative 1e-7 of the observed
// probability counts as a tie and is included), capped at 1. The probabilities follow from the
// ratio of neighbouring heterozygote counts, walked outwards from the mode of the distribution,
// so the time grows with the square root of the genotyped animals and the space is constant.
// p-values below about 1e-300 come out as 0. No genotype, or one allele only, gives 1.
double hwe_exact_p(std::int64_t hom1, std::int64_t het, std::int64_t hom2);

// The log10 of that p-value, also where the p-value itself underflows to 0: log10 of
// hwe_exact_p where that is positive; else the sums of the test taken in log space over every
// heterozygote count (time linear in the count of the rarer allele), to far better than the
// digits the report shows.
double hwe_exact_log10_p(std::int64_t hom1, std::int64_t het, std::int64_t hom2);

}  // namespace gm
