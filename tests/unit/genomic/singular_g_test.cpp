// The rule that tells a factorised G singular to working precision, on G from genotypes through the
// program's own products: every G that is singular in exact arithmetic is refused (G 1 = 0 for
// centred genotypes with frequencies from the same animals, two animals with the same genotypes),
// and every G with 0.01 on its diagonal passes, over 20 to 5,000 animals.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "../markers/genotype_fixtures.hpp"
#include "config/run_plan.hpp"
#include "genomic/genomic_product.hpp"
#include "genomic/integer_product.hpp"
#include "linalg/cholesky.hpp"
#include "markers/allele_table.hpp"
#include "support/console.hpp"

namespace gm {
namespace {

// n animals, nloci markers of frequencies spread over 0.05 .. 0.95, genotypes drawn with those
// frequencies, missing ones in percent_missing of 100. Written straight into the store: the
// 5,000-animal case holds 25 million genotypes.
GenotypeStore simulated_store(std::int64_t n, std::int32_t nloci, int percent_missing,
                              std::uint64_t seed) {
  GenotypeStore s;
  s.datatype = 2;
  s.nanimals = n;
  s.nloci0 = nloci;
  s.width = nloci;
  s.size_packed();
  std::fill(s.packed.begin(), s.packed.end(), std::uint8_t{0});
  s.idnum = fixtures::default_ids(static_cast<std::size_t>(n));
  std::uint64_t state = seed;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  };
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int32_t l = 0; l < nloci; ++l) {
      const double p = 0.05 + 0.9 * static_cast<double>((l * 7919) % 1000) / 1000.0;
      const auto u = [&] { return static_cast<double>(next() % 1000000) / 1000000.0; };
      const int code = static_cast<int>(next() % 100) < percent_missing ? fixtures::kMiss
                                                                        : (u() < p) + (u() < p);
      s.set_class(i, l, code == fixtures::kMiss ? GenotypeStore::kPackedMissing : code);
    }
  }
  return s;
}

struct SingularCase {
  const char* name;
  std::int64_t n;
  std::int32_t nloci;
  int percent_missing;
  std::int32_t freqmethod = 1;
  std::int32_t scalemethod = 1;  // 1: the integer product; 2 and other values: the double one
  std::int32_t adjscalemiss = 1;
  double diag_add = 0.0;
  bool duplicate = false;  // animal 3 a copy of animal 7
  // Added to the diagonal, in units of n eps times the mean diagonal: a singular G lifted as far as
  // rounding errors were seen to lift one (up to 114 units), and twice that, must still be refused.
  double lift = 0.0;
};

struct Verdict {
  bool factorised = false;
  double eigenvalue = 0.0;  // smallest_eigenvalue_bound
  double limit = 0.0;       // singular_limit
};

Verdict judge(const SingularCase& c) {
  GenotypeStore store = simulated_store(c.n, c.nloci, c.percent_missing, 17 + c.n);
  if (c.duplicate) {
    for (std::int32_t l = 0; l < c.nloci; ++l) {
      store.set_class(3, l, store.class_at(7, l));
    }
  }
  const MapTable map = fixtures::plain_map(c.nloci);
  const AlleleTable t = allele_frequencies(store, map, kSingle0001);
  const MarkerScaling ms =
      fixtures::scaling_of(store, t, map, c.freqmethod, c.scalemethod, c.adjscalemiss);
  EXPECT_EQ(integer_product_applies(store, ms), c.scalemethod == 1 || c.scalemethod == 5);
  Matrix g(c.n, c.n, "gmatrix");
  genomic_product(store, ms, g);
  for (std::int64_t i = 0; i < c.n; ++i) g(i, i) += c.diag_add;
  Verdict v;
  const double md = mean_diagonal(g);
  v.limit = singular_limit(c.n, md);
  const double lift =
      c.lift * static_cast<double>(c.n) * std::numeric_limits<double>::epsilon() * md;
  for (std::int64_t i = 0; i < c.n; ++i) g(i, i) += lift;
  v.factorised = cholesky_factor(g) == 0;
  if (v.factorised) v.eigenvalue = smallest_eigenvalue_bound(g);
  return v;
}

std::string singular_case_name(const testing::TestParamInfo<SingularCase>& info) {
  return info.param.name;
}

// More markers than animals, so that the only null vector is the one made by construction and
// dpotrf often factorises G on rounding errors alone: then the bound must fall below the limit.
// Fewer markers than animals leave many null vectors, and dpotrf fails unless G is lifted.
class SingularG : public testing::TestWithParam<SingularCase> {};

TEST_P(SingularG, IsRefused) {
  const SingularCase& c = GetParam();
  const Verdict v = judge(c);
  if (c.lift > 0) {
    EXPECT_TRUE(v.factorised) << "lifted above the rounding seen";
  }
  if (v.factorised) {
    EXPECT_LT(v.eigenvalue, v.limit);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SingularG,
    testing::Values(
        SingularCase{"Integer20", 20, 60, 0}, SingularCase{"Double20Missing", 20, 60, 5, 1, 2},
        SingularCase{"Integer60MissingNoRowFactors", 60, 100, 5, 1, 1, 0},
        SingularCase{"Double200", 200, 240, 0, 1, 2},
        SingularCase{"Integer200Missing", 200, 240, 5},
        SingularCase{"Integer200MissingLifted", 200, 240, 5, 1, 1, 1, 0.0, false, 228},
        SingularCase{"Integer1000MissingRowFactors", 1000, 1040, 5},
        SingularCase{"Double1000", 1000, 1040, 0, 1, 2},
        SingularCase{"Double1000Lifted", 1000, 1040, 0, 1, 2, 1, 0.0, false, 228},
        SingularCase{"Double2000MissingNoRowFactors", 2000, 2040, 5, 1, 2, 0},
        SingularCase{"Integer5000MissingFewerMarkersLifted", 5000, 400, 5, 1, 1, 1, 0.0, false,
                     228},
        // Not centred: full rank but for two animals with the same genotypes.
        SingularCase{"UncentredDuplicate300", 300, 400, 0, 0, 1, 1, 0.0, true},
        SingularCase{"UncentredDuplicate300MissingDouble", 300, 400, 5, 0, 2, 1, 0.0, true},
        SingularCase{"UncentredDuplicate300Lifted", 300, 400, 5, 0, 1, 1, 0.0, true, 228}),
    singular_case_name);

// With 0.01 on the diagonal every eigenvalue is at least 0.01, whatever the size and the norm of G
// (an uncentred G has an eigenvalue near n times its mean element), and so is the bound.
class GWithDiagonalAddition : public testing::TestWithParam<SingularCase> {};

TEST_P(GWithDiagonalAddition, Passes) {
  const Verdict v = judge(GetParam());
  ASSERT_TRUE(v.factorised);
  EXPECT_GE(v.eigenvalue, v.limit);
  EXPECT_GE(v.eigenvalue, 0.01 * (1 - 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GWithDiagonalAddition,
    testing::Values(SingularCase{"Integer20", 20, 60, 0, 1, 1, 1, 0.01},
                    SingularCase{"Double60Missing", 60, 100, 5, 1, 2, 1, 0.01},
                    SingularCase{"Integer1000MissingFewerMarkers", 1000, 300, 5, 1, 1, 1, 0.01},
                    SingularCase{"Double2000", 2000, 2040, 0, 1, 2, 0, 0.01},
                    SingularCase{"UncentredDuplicate300", 300, 400, 0, 0, 1, 1, 0.01, true},
                    // Centred at 0.5 and scaled by 1 / sqrt(L / 2): not centred on the data.
                    SingularCase{"CentredAtHalf1000", 1000, 600, 5, 5, 5, 1, 0.01},
                    // Each marker weighted by 2pq: a diagonal near L / 25, far from 1.
                    SingularCase{"WeightedBy2pq2000", 2000, 2040, 5, 1, 3, 1, 0.01},
                    SingularCase{"Uncentred5000Missing", 5000, 400, 5, 0, 1, 1, 0.01}),
    singular_case_name);

}  // namespace
}  // namespace gm
