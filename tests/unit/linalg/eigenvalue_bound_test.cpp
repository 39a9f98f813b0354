// The smallest-eigenvalue bound from a Cholesky factor, on matrices of known spectrum: never below
// the smallest eigenvalue, and close to it when that eigenvalue is isolated at the rounding level
// (a G singular by construction), whichever null vector it has.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "linalg/cholesky.hpp"

namespace gm {
namespace {

// A = Q diag(lambda) Q' with Q the reflection that swaps e_1 and the unit vector u: u is the
// eigenvector of lambda[0].
Matrix with_spectrum(const std::vector<double>& lambda, const std::vector<double>& u) {
  const auto n = static_cast<std::int64_t>(lambda.size());
  std::vector<double> v(u);
  v[0] -= 1.0;
  double vv = 0.0;
  for (const double x : v) vv += x * x;
  Matrix q(n, n), a(n, n);
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = 0; i < n; ++i) q(i, j) = (i == j) - (vv > 0 ? 2.0 * v[i] * v[j] / vv : 0);
  }
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::int64_t k = 0; k < n; ++k) s += q(i, k) * lambda[k] * q(j, k);
      a(i, j) = s;
    }
  }
  return a;
}

struct SpectrumCase {
  const char* name;
  double smallest;  // lambda[0]; the others spread over 0.5 .. 3, or all 0.01 when crowded
  bool crowded;
  char null_vector;  // '1': ones (centred genotypes), 'd': e_3 - e_7 (a duplicate), 'e': e_1
};

class EigenvalueBound : public testing::TestWithParam<SpectrumCase> {};

TEST_P(EigenvalueBound, IsAnUpperBoundAndSharpWhenIsolated) {
  const SpectrumCase& c = GetParam();
  const int n = 120;
  std::vector<double> lambda(n), u(n, 0.0);
  lambda[0] = c.smallest;
  for (int k = 1; k < n; ++k) lambda[k] = c.crowded ? 0.01 + 1e-6 * k : 0.5 + 2.5 * k / n;
  if (c.null_vector == '1') u.assign(n, 1.0 / std::sqrt(n));
  if (c.null_vector == 'd') u[3] = std::sqrt(0.5), u[7] = -std::sqrt(0.5);
  if (c.null_vector == 'e') u[0] = 1.0;
  Matrix a = with_spectrum(lambda, u);
  ASSERT_EQ(cholesky_factor(a), 0);
  const double bound = smallest_eigenvalue_bound(a);
  // Rounding of A itself moves its eigenvalues by about eps times its norm.
  const double rounding = 1e-13;
  EXPECT_GE(bound, c.smallest - rounding);
  if (c.smallest < 1e-6) {
    EXPECT_LE(bound, 1.001 * c.smallest + rounding);
  }
}

INSTANTIATE_TEST_SUITE_P(Spectra, EigenvalueBound,
                         testing::Values(SpectrumCase{"WellConditioned", 0.3, false, 'e'},
                                         SpectrumCase{"DiagonalAdditionCrowded", 0.01, true, '1'},
                                         SpectrumCase{"RoundingLevelOnOnes", 1e-12, false, '1'},
                                         SpectrumCase{"RoundingLevelOnDuplicate", 1e-12, false,
                                                      'd'},
                                         SpectrumCase{"TinyOnDuplicateCrowded", 1e-9, true, 'd'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EigenvalueBoundEdges, EmptyMatrixIsNeverSingular) {
  Matrix g;
  EXPECT_EQ(smallest_eigenvalue_bound(g), std::numeric_limits<double>::infinity());
  EXPECT_EQ(mean_diagonal(g), 0.0);
}

// G = B B' with B of n rows and n - 1 columns has rank n - 1, as a G from centred genotypes with
// no diagonal addition: whatever the factorisation makes of the last pivot, the rule refuses it.
TEST(EigenvalueBoundEdges, RankDeficientProductIsRefusedOrFailsToFactorise) {
  const int n = 12;
  Matrix b(n, n - 1), g(n, n);
  for (int j = 0; j < n - 1; ++j) {
    for (int i = 0; i < n; ++i) b(i, j) = std::sin(1.0 + i * 0.7 + j * j * 0.3);
  }
  syrk_upper(b.data(), n, n - 1, 0.0, g);
  const double limit = singular_limit(n, mean_diagonal(g));
  if (cholesky_factor(g) == 0) {
    EXPECT_LT(smallest_eigenvalue_bound(g), limit);
  }
}

}  // namespace
}  // namespace gm
