/*
 * These tests check the Cholesky helpers against plain loops. cholesky_factor works in place and
 * returns 0 on success; log_determinant_from_factor and cholesky_inverse then work on that factor.
 * Results are read through the upper triangle, so fill_lower_from_upper comes before any
 * full-matrix comparison. The calls therefore run in the order factor, determinant or inverse,
 * then fill.
 */
#include "linalg/cholesky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace gm {
namespace {

Matrix identity(int n) {
  Matrix m(n, n);
  for (int i = 0; i < n; ++i) m(i, i) = 1.0;
  return m;
}

// A symmetric positive-definite matrix B B' + n I from a fixed random B.
Matrix spd(int n) {
  // The fixed seed makes the matrix, and so every expected value, the same on each run.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix b(n, n), a(n, n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) b(i, j) = u(rng);
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) s += b(i, k) * b(j, k);
      a(i, j) = s;
    }
  }
  return a;
}

// log |det a| by Gaussian elimination with partial pivoting (independent of the Cholesky path).
double log_det_by_elimination(Matrix a) {
  const int n = static_cast<int>(a.rows());
  double logdet = 0.0;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(a(i, k)) > std::fabs(a(p, k))) p = i;
    }
    for (int j = 0; j < n; ++j) std::swap(a(k, j), a(p, j));
    logdet += std::log(std::fabs(a(k, k)));
    for (int i = k + 1; i < n; ++i) {
      const double f = a(i, k) / a(k, k);
      for (int j = k; j < n; ++j) a(i, j) -= f * a(k, j);
    }
  }
  return logdet;
}

TEST(Cholesky, IdentityHasLogDeterminantZeroAndIsItsOwnInverse) {
  Matrix g = identity(6);
  ASSERT_EQ(cholesky_factor(g), 0);
  EXPECT_EQ(log_determinant_from_factor(g), 0.0);
  ASSERT_EQ(cholesky_inverse(g), 0);
  fill_lower_from_upper(g);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) EXPECT_EQ(g(i, j), i == j ? 1.0 : 0.0);
  }
}

TEST(Cholesky, InverseTimesMatrixIsIdentityAndLogDeterminantAgrees) {
  const int n = 40;
  const Matrix a = spd(n);
  Matrix g = a;
  ASSERT_EQ(cholesky_factor(g), 0);
  EXPECT_NEAR(log_determinant_from_factor(g), log_det_by_elimination(a), 1e-9);
  ASSERT_EQ(cholesky_inverse(g), 0);
  fill_lower_from_upper(g);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(g(i, j), g(j, i));
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a(i, k) * g(k, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10);
    }
  }
}

TEST(Cholesky, IndefiniteMatrixReportsTheFailingMinor) {
  Matrix g = identity(4);
  g(2, 2) = -1.0;
  // A diagonal of 1, 1, -1, 1 first fails at the leading minor of order 3, so the result counts
  // from one.
  EXPECT_EQ(cholesky_factor(g), 3);
}

// A default Matrix has no rows, and each call on it succeeds, with a log determinant of 0.
TEST(Cholesky, EmptyMatrix) {
  Matrix g;
  EXPECT_EQ(cholesky_factor(g), 0);
  EXPECT_EQ(log_determinant_from_factor(g), 0.0);
  EXPECT_EQ(cholesky_inverse(g), 0);
}

TEST(Syrk, AddsTheUpperTriangleOfBlockProducts) {
  // Two column blocks of a 3 x 3 matrix accumulate into C = A A'.
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // column-major 3 x 3
  Matrix c(3, 3);
  // With beta 0 the first call overwrites c with the product of columns 0 and 1. With beta 1 the
  // second call, whose column starts at a + 6, adds column 2. Small integers make the result
  // exact.
  syrk_upper(a, 3, 2, 0.0, c);
  syrk_upper(a + 6, 3, 1, 1.0, c);
  fill_lower_from_upper(c);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[i + 3 * k] * a[j + 3 * k];
      EXPECT_EQ(c(i, j), s);
    }
  }
}

}  // namespace
}  // namespace gm
