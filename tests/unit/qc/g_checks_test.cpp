#include "qc/g_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../markers/genotype_fixtures.hpp"
#include "linalg/blas.hpp"

namespace gm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A symmetric matrix from its upper triangle, given row by row; the lower triangle is NaN, which
// every check must leave unread.
Matrix upper_only(const std::vector<std::vector<double>>& upper) {
  const auto n = static_cast<std::int64_t>(upper.size());
  Matrix m(n, n);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) m(i, j) = j >= i ? upper[i][j - i] : kNaN;
  }
  return m;
}

// 20 animals with diagonals about 1 and small relationships; animal 13's diagonal is far out and
// animals 4 and 17 are one animal (correlation 0.99).
Matrix planted_g() {
  constexpr std::int64_t n = 20;
  Matrix g(n, n);
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = 0; i <= j; ++i) {
      g(i, j) = i == j ? 1.0 + 0.01 * static_cast<double>(j % 5) : 0.02 * std::sin(i + 3.0 * j);
    }
  }
  g(13, 13) = 2.5;
  g(4, 17) = 0.99 * std::sqrt(g(4, 4) * g(17, 17));
  g(2, 9) = 0.9 * std::sqrt(g(2, 2) * g(9, 9));  // close kin, not a duplicate
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = j + 1; i < n; ++i) g(i, j) = kNaN;
  }
  return g;
}

TEST(GChecks, PlantedOutlierAndDuplicate) {
  const Matrix g = planted_g();
  const GCheckStats st = g_checks(g, nullptr, {.max_gcorr = 0.95, .gdiag_sd = 4.0});
  double sum = 0.0;
  for (std::int64_t i = 0; i < 20; ++i) sum += g(i, i);
  EXPECT_DOUBLE_EQ(st.mean_diag, sum / 20.0);
  EXPECT_DOUBLE_EQ(st.trace, sum);
  ASSERT_EQ(st.outliers.size(), 1u);
  EXPECT_EQ(st.outliers[0].row, 13);
  EXPECT_DOUBLE_EQ(st.outliers[0].diagonal, 2.5);
  EXPECT_NEAR(st.outliers[0].sds, (2.5 - st.mean_diag) / st.sd_diag, 1e-12);
  EXPECT_TRUE(std::isnan(st.outliers[0].a22)) << "no A22 without a pedigree";
  ASSERT_EQ(st.duplicates.size(), 1u);
  EXPECT_EQ(st.duplicates[0].row1, 4);
  EXPECT_EQ(st.duplicates[0].row2, 17);
  EXPECT_NEAR(st.duplicates[0].correlation, 0.99, 1e-12);
  EXPECT_FALSE(st.a22.has_value());
  // The histogram holds every off-diagonal element once, over their range.
  std::int64_t total = 0;
  for (const std::int64_t c : st.off_diagonal.counts) total += c;
  EXPECT_EQ(total, 20 * 19 / 2);
  EXPECT_DOUBLE_EQ(st.off_diagonal.hi, g(4, 17));
  EXPECT_EQ(st.off_diagonal.counts.back(), 1);  // the duplicate alone at the top
}

// With A22, an outlier carries its A22_ii (1 + F), so that an inbred animal can be told from a
// bad sample.
TEST(GChecks, AnOutlierCarriesItsA22Diagonal) {
  const Matrix g = planted_g();
  Matrix a(20, 20);
  for (std::int64_t j = 0; j < 20; ++j) {
    for (std::int64_t i = 0; i < 20; ++i)
      a(i, j) = i == j ? 1.0 + 0.01 * static_cast<double>(i) : 0.0;
  }
  const GCheckStats st = g_checks(g, &a, {.max_gcorr = 0.95, .gdiag_sd = 4.0});
  ASSERT_EQ(st.outliers.size(), 1u);
  EXPECT_EQ(st.outliers[0].row, 13);
  EXPECT_DOUBLE_EQ(st.outliers[0].a22, 1.13);
}

// A duplicate genotyped at 60 % of the markers has about 60 % of its diagonal and of its element
// with the other sample: over all markers its correlation is about sqrt(0.6), over the markers
// both are genotyped at it is 1 again.
TEST(GChecks, DuplicateWithMissingGenotypes) {
  const Matrix g = upper_only({{1.0, 0.6, 0.1}, {0.6, 0.05}, {1.0}});
  const GCheckLimits limits{.max_gcorr = 0.95, .gdiag_sd = 4.0};
  EXPECT_TRUE(g_checks(g, nullptr, limits).duplicates.empty());
  const GCheckStats st = g_checks(g, nullptr, limits, {1.0, 0.6, 1.0});
  ASSERT_EQ(st.duplicates.size(), 1u);
  EXPECT_EQ(st.duplicates[0].row1, 0);
  EXPECT_EQ(st.duplicates[0].row2, 1);
  EXPECT_NEAR(st.duplicates[0].correlation, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(st.duplicates[0].g, 0.6);
}

// The shares of the diagonal come from the missing genotypes, weighted by 2pq s^2.
TEST(GChecks, TypedSharesWeighMissingGenotypes) {
  const GenotypeStore store =
      fixtures::code_store({{0, 1, 2, 1}, {fixtures::kMiss, 1, 2, fixtures::kMiss}});
  MarkerScaling ms;
  ms.locus = {0, 1, 3};  // the map's third marker is not used
  ms.freqtemp = {0.5, 0.25, 0.5};
  ms.colfactor = {1.0, 2.0, 1.0};  // weights 0.5, 1.0, 0.5
  EXPECT_EQ(typed_shares(store, ms), (std::vector<double>{1.0, 0.5}));
}

// G against A22 against hand values: regression over the off-diagonals and over the diagonals,
// correlation over the 3 pairs with A22 >= 0.02, means, and the scatter.
TEST(GChecks, AgainstA22HandValues) {
  const Matrix a = upper_only({{1.0, 0.5, 0.25, 0.0}, {1.25, 0.125, 0.0}, {1.0, 0.01}, {1.125}});
  const Matrix g = upper_only({{1.1, 0.45, 0.3, -0.05}, {0.9, 0.1, 0.02}, {1.05, -0.1}, {0.95}});
  const GCheckStats st = g_checks(g, &a, {});
  ASSERT_TRUE(st.a22.has_value());
  const GA22Comparison& c = *st.a22;
  EXPECT_NEAR(c.g_mean_diag, 1.0, 1e-14);
  EXPECT_NEAR(c.a_mean_diag, 1.09375, 1e-14);
  EXPECT_NEAR(c.g_mean_off, 0.12, 1e-14);
  EXPECT_NEAR(c.a_mean_off, 0.1475, 1e-14);
  EXPECT_NEAR(c.slope_off, 1.038507745810939, 1e-12);
  EXPECT_NEAR(c.intercept_off, -0.0331798925071135, 1e-12);
  EXPECT_NEAR(c.slope_diag, -0.7272727272727273, 1e-12);
  EXPECT_NEAR(c.intercept_diag, 1.7954545454545454, 1e-12);
  EXPECT_EQ(c.related_pairs, 3);
  ASSERT_TRUE(c.correlation.has_value());
  EXPECT_NEAR(*c.correlation, 0.9631231373018602, 1e-12);
  // Few pairs: the points themselves, and every pair in one cell of the grid.
  EXPECT_EQ(c.points_a.size(), 6u);
  EXPECT_EQ(c.points_g.size(), 6u);
  std::int64_t total = 0;
  for (const std::int64_t k : c.scatter.counts) total += k;
  EXPECT_EQ(total, 6);
  EXPECT_EQ(c.scatter.x1, 0.5);
  EXPECT_EQ(c.scatter.y0, -0.1);
  // The pair (0, 1) at the top right corner.
  EXPECT_EQ(c.scatter.counts.back(), 1);
}

// Unrelated animals: no pair reaches A22 0.02, so no correlation (not NaN), and A22 does not
// vary over the off-diagonals, so no regression over them.
TEST(GChecks, NoRelatedPairs) {
  const Matrix a = upper_only({{1.0, 0.0, 0.0}, {1.0, 0.01}, {1.0}});
  const Matrix g = upper_only({{1.0, 0.1, -0.1}, {1.1, 0.0}, {0.9}});
  const GCheckStats st = g_checks(g, &a, {});
  ASSERT_TRUE(st.a22.has_value());
  EXPECT_EQ(st.a22->related_pairs, 0);
  EXPECT_FALSE(st.a22->correlation.has_value());
  EXPECT_FALSE(std::isnan(st.a22->g_mean_off));
  const Matrix a_flat = upper_only({{1.0, 0.0, 0.0}, {1.0, 0.0}, {1.0}});
  const GCheckStats flat = g_checks(g, &a_flat, {});
  EXPECT_TRUE(std::isnan(flat.a22->slope_off));
  EXPECT_TRUE(std::isnan(flat.a22->slope_diag));
}

// A positive semi-definite matrix M M' / k of n animals with a planted family structure, so that
// the leading eigenvalues stand apart as in a real G.
Matrix structured_g(std::int64_t n, std::int32_t k, std::uint64_t seed) {
  fixtures::GenotypeStream stream(seed);
  std::vector<double> m(static_cast<std::size_t>(n) * k);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int32_t l = 0; l < k; ++l) {
      const int v = stream.next();
      const double family = (i % 3 == 0 && l % 2 == 0) ? 0.8 : 0.0;
      m[i + l * n] = (v == fixtures::kMiss ? 0.0 : v - 1.0) + family;
    }
  }
  Matrix g(n, n);
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::int32_t l = 0; l < k; ++l) s += m[i + l * n] * m[j + l * n];
      g(i, j) = s / k;
    }
  }
  return g;
}

// The leading eigenpairs equal LAPACK's dsyev on the whole matrix: eigenvalues within 1e-10
// relative, unit eigenvectors up to their sign; in the Lanczos path and in the small dense one.
TEST(GChecks, PrincipalComponentsMatchDsyev) {
  for (const std::int64_t n : {60, 200, 5}) {
    SCOPED_TRACE(std::to_string(n) + " animals");
    const Matrix g = structured_g(n, 150, 5 + n);
    std::vector<double> a(g.data(), g.data() + n * n), w(n);
    const int ni = static_cast<int>(n);
    int lwork = 4 * ni, info = 0;
    std::vector<double> work(lwork);
    dsyev_("V", "U", &ni, a.data(), &ni, w.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
    // The same from the upper triangle alone.
    Matrix upper = g;
    for (std::int64_t j = 0; j < n; ++j) {
      for (std::int64_t i = j + 1; i < n; ++i) upper(i, j) = kNaN;
    }
    const Eigenpairs e = top_eigenpairs(upper);
    ASSERT_TRUE(e.converged);
    ASSERT_EQ(e.values.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      const int c = ni - 1 - k;
      EXPECT_NEAR(e.values[k], w[c], 1e-10 * std::fabs(w[c])) << k;
      double dot = 0.0;
      for (std::int64_t i = 0; i < n; ++i) dot += e.vectors[k][i] * a[i + c * n];
      const double sign = dot < 0 ? -1.0 : 1.0;
      double worst = 0.0;
      for (std::int64_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::fabs(e.vectors[k][i] - sign * a[i + c * n]));
      }
      EXPECT_LT(worst, 1e-5) << k;
    }
    EXPECT_GT(w[ni - 2] - w[ni - 3], 0.0);
  }
}

}  // namespace
}  // namespace gm
