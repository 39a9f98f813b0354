// The reciprocal condition number that tells a factorised G singular to working precision.

#include <gtest/gtest.h>

#include <cmath>

#include "linalg/cholesky.hpp"

namespace gm {
namespace {

struct ConditionCase {
  const char* name;
  std::vector<double> diagonal;  // of a diagonal matrix: rcond = min / max exactly
  bool singular;                 // below kMinReciprocalCondition
};

class ReciprocalCondition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ReciprocalCondition, OfDiagonalMatricesIsTheRatioOfExtremes) {
  const ConditionCase& c = GetParam();
  const int n = static_cast<int>(c.diagonal.size());
  Matrix a(n, n);
  for (int i = 0; i < n; ++i) a(i, i) = c.diagonal[i];
  const double norm1 = symmetric_norm1(a);
  ASSERT_EQ(cholesky_factor(a), 0);
  const double rcond = reciprocal_condition(a, norm1);
  double lo = c.diagonal[0], hi = c.diagonal[0];
  for (const double d : c.diagonal) lo = std::min(lo, d), hi = std::max(hi, d);
  EXPECT_NEAR(rcond, lo / hi, 1e-12 * lo / hi);
  EXPECT_EQ(rcond < kMinReciprocalCondition, c.singular);
}

INSTANTIATE_TEST_SUITE_P(Diagonals, ReciprocalCondition,
                         ::testing::Values(ConditionCase{"identity", {1, 1, 1}, false},
                                           ConditionCase{"spread_1e8", {2, 1e-8, 3}, false},
                                           ConditionCase{"just_above_limit", {1, 2e-14}, false},
                                           ConditionCase{"just_below_limit", {1, 5e-15}, true},
                                           ConditionCase{"rounding_level", {4, 1e-17, 1}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// G = B B' with B of n rows and n - 1 columns has rank n - 1, as a G from centred genotypes with
// no diagonal addition: whatever the factorisation makes of the last pivot, the estimate flags it.
TEST(ReciprocalConditionRank, RankDeficientProductIsSingularOrFailsToFactorise) {
  const int n = 12;
  Matrix b(n, n - 1), g(n, n);
  for (int j = 0; j < n - 1; ++j) {
    for (int i = 0; i < n; ++i) b(i, j) = std::sin(1.0 + i * 0.7 + j * j * 0.3);
  }
  syrk_upper(b.data(), n, n - 1, 0.0, g);
  const double norm1 = symmetric_norm1(g);
  EXPECT_GT(norm1, 0.0);
  if (cholesky_factor(g) == 0) {
    EXPECT_LT(reciprocal_condition(g, norm1), kMinReciprocalCondition);
  }
}

TEST(ReciprocalConditionRank, EmptyMatrixIsWellConditioned) {
  Matrix g;
  EXPECT_EQ(symmetric_norm1(g), 0.0);
  EXPECT_EQ(reciprocal_condition(g, 0.0), 1.0);
}

}  // namespace
}  // namespace gm
