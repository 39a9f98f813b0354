// The Hardy-Weinberg exact test against an exact enumeration of every heterozygote count, each
// probability from the multinomial formula in long double.

#include "qc/hwe_exact.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gm {
namespace {

// P(h) = n! / (h1! h! h2!) 2^h n1! n2! / (2n)! over h with the parity of n1, and the sum of
// those no more likely than the observed count (within the relative 1e-7 of a tie).
long double brute_force_p(std::int64_t hom1, std::int64_t het, std::int64_t hom2) {
  const std::int64_t n = hom1 + het + hom2, n1 = 2 * hom1 + het, n2 = 2 * hom2 + het;
  if (n == 0) return 1.0L;
  auto log_p = [&](std::int64_t h) {
    const std::int64_t h1 = (n1 - h) / 2, h2 = (n2 - h) / 2;
    return std::lgamma(static_cast<long double>(n + 1)) -
           std::lgamma(static_cast<long double>(h1 + 1)) -
           std::lgamma(static_cast<long double>(h + 1)) -
           std::lgamma(static_cast<long double>(h2 + 1)) +
           static_cast<long double>(h) * std::log(2.0L) +
           std::lgamma(static_cast<long double>(n1 + 1)) +
           std::lgamma(static_cast<long double>(n2 + 1)) -
           std::lgamma(static_cast<long double>(2 * n + 1));
  };
  const long double observed = log_p(het);
  long double all = 0.0L, tail = 0.0L;
  for (std::int64_t h = n1 % 2; h <= std::min(n1, n2); h += 2) {
    const long double lp = log_p(h);
    const long double p = std::exp(lp);
    all += p;
    if (lp <= observed + std::log1p(1e-7L)) tail += p;
  }
  return std::min(1.0L, tail / all);
}

void expect_matches_enumeration(std::int64_t hom1, std::int64_t het, std::int64_t hom2) {
  SCOPED_TRACE(std::to_string(hom1) + " / " + std::to_string(het) + " / " + std::to_string(hom2));
  const long double want = brute_force_p(hom1, het, hom2);
  const double got = hwe_exact_p(hom1, het, hom2);
  EXPECT_LE(got, 1.0);
  if (want >= 1e-300L) {
    EXPECT_LE(std::fabs(static_cast<long double>(got) - want), 1e-10L * want) << "want " << want;
  } else {
    EXPECT_LT(got, 1e-290) << "want " << want;
  }
}

struct HweCase {
  std::int64_t hom1, het, hom2;
};

class HweExact : public ::testing::TestWithParam<HweCase> {};

TEST_P(HweExact, MatchesExactEnumeration) {
  expect_matches_enumeration(GetParam().hom1, GetParam().het, GetParam().hom2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HweExact,
    ::testing::Values(
        // no genotype, one genotype, monomorphic
        HweCase{0, 0, 0}, HweCase{1, 0, 0}, HweCase{0, 1, 0}, HweCase{0, 0, 7}, HweCase{25, 0, 0},
        // tiny samples, ties between the two sides of the mode
        HweCase{1, 0, 1}, HweCase{0, 2, 0}, HweCase{1, 1, 1}, HweCase{2, 0, 1}, HweCase{1, 2, 1},
        HweCase{3, 0, 3}, HweCase{5, 10, 5}, HweCase{0, 3, 1},
        // two counts exactly as likely, found by the recurrence a rounding apart
        HweCase{3, 30, 155}, HweCase{41, 156, 135},
        // every genotype heterozygous: the far end of the distribution; 1000 of them give about
        // 5e-300
        HweCase{0, 20, 0}, HweCase{0, 60, 0}, HweCase{0, 300, 0}, HweCase{0, 1000, 0},
        HweCase{0, 1100, 0},
        // a rare allele: its homozygotes in excess, or none
        HweCase{4990, 10, 0}, HweCase{4990, 8, 2}, HweCase{2995, 0, 5}, HweCase{1, 0, 2999},
        // a few thousand animals: near equilibrium, a deficit and an excess of heterozygotes,
        // and one far below 1e-300
        HweCase{1210, 1580, 1210}, HweCase{2500, 500, 2000}, HweCase{700, 2600, 700},
        HweCase{2000, 100, 2000}, HweCase{57, 140, 2900}));

// Counts drawn over the whole range of small samples, where every corner of the walk (the mode at
// an end, the observed count at an end, ties) is reached.
TEST(HweExact, MatchesExactEnumerationOnDrawnCounts) {
  std::mt19937_64 rng(20261214);
  for (int k = 0; k < 400; ++k) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 200);
    const std::int64_t hom1 = static_cast<std::int64_t>(rng() % (n + 1));
    const std::int64_t het = static_cast<std::int64_t>(rng() % (n - hom1 + 1));
    expect_matches_enumeration(hom1, het, n - hom1 - het);
  }
}

// log10 of the same sums taken in log space (each term over the largest, each tail term over the
// observed one), so that p-values far below the smallest double have a value.
long double brute_force_log10_p(std::int64_t hom1, std::int64_t het, std::int64_t hom2) {
  const std::int64_t n1 = 2 * hom1 + het, n2 = 2 * hom2 + het;
  auto log_p = [&](std::int64_t h) {  // up to a constant
    const std::int64_t h1 = (n1 - h) / 2, h2 = (n2 - h) / 2;
    return -std::lgamma(static_cast<long double>(h1 + 1)) -
           std::lgamma(static_cast<long double>(h + 1)) -
           std::lgamma(static_cast<long double>(h2 + 1)) +
           static_cast<long double>(h) * std::log(2.0L);
  };
  const long double observed = log_p(het);
  long double top = observed;
  for (std::int64_t h = n1 % 2; h <= std::min(n1, n2); h += 2) top = std::max(top, log_p(h));
  long double all = 0.0L, tail = 0.0L;
  for (std::int64_t h = n1 % 2; h <= std::min(n1, n2); h += 2) {
    const long double lp = log_p(h);
    all += std::exp(lp - top);
    if (lp <= observed + std::log1p(1e-7L)) tail += std::exp(lp - observed);
  }
  return std::min(0.0L, (observed - top + std::log(tail) - std::log(all)) / std::log(10.0L));
}

// The log10 of the p-value: log10 p where p is a double, and far below it where p underflows to 0
// (all animals heterozygous: 1100 give about 1e-330, 40,000 about 1e-12000).
TEST(HweExact, Log10OfThePValueAlsoWhereItUnderflows) {
  for (const HweCase c : {HweCase{1210, 1580, 1210}, HweCase{0, 300, 0}, HweCase{0, 1000, 0},
                          HweCase{25, 0, 0}, HweCase{3, 30, 155}, HweCase{57, 140, 2900}}) {
    SCOPED_TRACE(std::to_string(c.hom1) + " / " + std::to_string(c.het) + " / " +
                 std::to_string(c.hom2));
    EXPECT_DOUBLE_EQ(hwe_exact_log10_p(c.hom1, c.het, c.hom2),
                     std::log10(hwe_exact_p(c.hom1, c.het, c.hom2)));
  }
  for (const HweCase c : {HweCase{0, 1100, 0}, HweCase{2000, 100, 2000}, HweCase{0, 40000, 0},
                          HweCase{10000, 0, 10000}, HweCase{1, 39998, 1}}) {
    SCOPED_TRACE(std::to_string(c.hom1) + " / " + std::to_string(c.het) + " / " +
                 std::to_string(c.hom2));
    ASSERT_EQ(hwe_exact_p(c.hom1, c.het, c.hom2), 0.0);
    const double got = hwe_exact_log10_p(c.hom1, c.het, c.hom2);
    const long double want = brute_force_log10_p(c.hom1, c.het, c.hom2);
    EXPECT_LT(want, -300.0L);
    EXPECT_NEAR(got, static_cast<double>(want), 1e-9 * std::fabs(static_cast<double>(want)));
  }
}

TEST(HweExact, SymmetricInTheAlleles) {
  for (const HweCase c : {HweCase{10, 3, 40}, HweCase{300, 410, 90}, HweCase{1, 0, 2999}}) {
    EXPECT_EQ(hwe_exact_p(c.hom1, c.het, c.hom2), hwe_exact_p(c.hom2, c.het, c.hom1));
  }
}

}  // namespace
}  // namespace gm
