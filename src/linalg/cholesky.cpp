#include "linalg/cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "linalg/blas.hpp"
#include "linalg/blas_workspace.hpp"

namespace gm {

namespace {
int order_of(const Matrix& a) {
  if (a.rows() != a.cols() || a.rows() > std::numeric_limits<int>::max()) {
    throw Error(ErrorKind::Degenerate, "matrix too large or not square for LAPACK");
  }
  return static_cast<int>(a.rows());
}
}  // namespace

int cholesky_factor(Matrix& a) {
  const int n = order_of(a);
  if (n == 0) return 0;
  int info = 0;
  const BlasWorkspace workspace("the Cholesky factorisation");
  dpotrf_("U", &n, a.data(), &n, &info);
  return info;
}

double mean_diagonal(const Matrix& a) {
  const std::int64_t n = std::min(a.rows(), a.cols());
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (std::int64_t i = 0; i < n; ++i) sum += a(i, i);
  return sum / static_cast<double>(n);
}

double eigen_start(std::int64_t i) {
  // 1 + half the fractional part of i times the golden ratio: in [1, 1.5), and distinct.
  constexpr double kGolden = 0.6180339887498949;
  const double t = static_cast<double>(i) * kGolden;
  return 1.0 + 0.5 * (t - std::floor(t));
}

double smallest_eigenvalue_bound(const Matrix& factor) {
  const int n = order_of(factor);
  if (n == 0) return std::numeric_limits<double>::infinity();
  std::vector<double> x(static_cast<std::size_t>(n)), y(x.size());
  for (int i = 0; i < n; ++i) x[i] = eigen_start(i);
  const BlasWorkspace workspace("the smallest eigenvalue of G");
  double bound = std::numeric_limits<double>::infinity();
  for (int step = 0; step < kInverseIterations; ++step) {
    y = x;
    const int one = 1;
    int info = 0;
    dpotrs_("U", &n, &one, factor.data(), &n, y.data(), &n, &info);
    double xy = 0.0, yy = 0.0;
    for (int i = 0; i < n; ++i) {
      xy += x[i] * y[i];
      yy += y[i] * y[i];
    }
    // Overflow means an eigenvalue of A far below the rounding level: as good as 0.
    if (info != 0 || !std::isfinite(yy) || !(yy > 0.0)) return 0.0;
    bound = std::min(bound, xy / yy);
    const double scale = 1.0 / std::sqrt(yy);
    for (int i = 0; i < n; ++i) x[i] = y[i] * scale;
  }
  return bound;
}

// When a factorised G counts as singular.
//
// A G that is singular in exact arithmetic comes from centred genotypes with frequencies from the
// same animals (G 1 = 0, with or without missing genotypes, which are centred to 0, and with or
// without the row factors of $ADJSCALEMISS, which keep a null vector), from two animals with the
// same genotypes (G (e_i - e_j) = 0) or from fewer markers than animals. dpotrf factorises the
// computed G + F (F the rounding of the product) with a backward error E, so the smallest
// eigenvalue of what it factorises is within ||F + E|| of 0; when that lands above 0 the factor
// exists and its inverse is rounding noise. Rounding is on the scale of the diagonal (|G(i,j)| <=
// sqrt(G(i,i) G(j,j)) bounds the terms of every sum) and grows with n: |E| <= (n + 1) eps |U'||U|,
// and on the null vector 1 the eigenvalue is the mean row sum of F, which a common rounding bias of
// the elements of F makes n times that bias. Measured as the bound below (in units of n eps times
// the mean diagonal md) over 20 to 5,000 animals, with and without missing genotypes, with and
// without row factors: at most 114 by the integer product (5,000 animals, 8,000 markers), at most
// 0.09 by the double product; the example data set of 60 animals gives 3.6e-13 (29 n eps md).
//
// A G with d > 0 added to the diagonal of a positive semidefinite G has every eigenvalue >= d,
// whatever n and however large its norm, and every Rayleigh quotient is >= its smallest
// eigenvalue, so the bound below is >= d: 0.01 for the default $DIAG_ADD, measured 0.0100 for 20
// to 5,000 animals with every centring and scaling, which is 0.01 / md and at least 1.1e8 n eps md
// (md about L / 25 for L markers when M is weighted by 2pq, $SCALEMETHOD other than 1, 2, 5: 80 for
// 2,000 markers; md 1 to 6 otherwise, 6 for the uncentred M of $FREQMETHOD 0).
//
// The limit 1e4 n eps md lies 87 times above the worst singular G measured and 1.1e4 times below
// the least G with 0.01 on its diagonal; with 0.01 added a G is refused only when 0.01 / md < 1e4
// n eps, i.e. n md > 4.5e9: 2.2 million animals with 50,000 markers weighted by 2pq, far beyond a
// G that fits in memory.
//
// Two other measures fail where this one holds: the reciprocal condition number divides by ||G||,
// which grows with n for an uncentred G ($FREQMETHOD 0: 1.4e-8 at 5,000 animals) while the rounding
// of a singular G grows like n eps, and its 1-norm estimate (dpocon) lies below the smallest
// eigenvalue by up to sqrt(n) when many eigenvalues equal d; the pivots of the factor see the null
// vector 1 in the last pivot as n times the smallest eigenvalue.
double singular_limit(std::int64_t n, double mean_diagonal) {
  return kSingularFactor * static_cast<double>(n) * std::numeric_limits<double>::epsilon() *
         mean_diagonal;
}

double log_determinant_from_factor(const Matrix& factor) {
  double sum = 0.0;
  for (std::int64_t i = 0; i < factor.rows(); ++i) sum += std::log(factor(i, i));
  return 2.0 * sum;
}

int cholesky_inverse(Matrix& factor) {
  const int n = order_of(factor);
  if (n == 0) return 0;
  int info = 0;
  const BlasWorkspace workspace("the inverse");
  dpotri_("U", &n, factor.data(), &n, &info);
  return info;
}

void fill_lower_from_upper(Matrix& a) {
  const std::int64_t n = a.rows();
  // In square tiles, so that both the rows read and the columns written stay in cache.
  constexpr std::int64_t kTile = 64;
  for (std::int64_t j0 = 0; j0 < n; j0 += kTile) {
    for (std::int64_t i0 = j0; i0 < n; i0 += kTile) {
      const std::int64_t j1 = std::min(n, j0 + kTile), i1 = std::min(n, i0 + kTile);
      for (std::int64_t j = j0; j < j1; ++j) {
        for (std::int64_t i = std::max(i0, j + 1); i < i1; ++i) a(i, j) = a(j, i);
      }
    }
  }
}

void syrk_upper(const double* a, int n, int k, double beta, Matrix& c) {
  if (n == 0) return;
  const double alpha = 1.0;
  const int lda = n;
  const BlasWorkspace workspace("the product of M and its transpose");
  dsyrk_("U", "N", &n, &k, &alpha, a, &lda, &beta, c.data(), &lda);
}

void gemm_nt(const double* a, int m, const double* b, int p, int k, int lda, double beta, double* c,
             int ldc) {
  if (m == 0 || p == 0) return;
  const double alpha = 1.0;
  const BlasWorkspace workspace("the product of M and its transpose");
  dgemm_("N", "T", &m, &p, &k, &alpha, a, &lda, b, &lda, &beta, c, &ldc);
}

}  // namespace gm
