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

double symmetric_norm1(const Matrix& a) {
  const int n = order_of(a);
  if (n == 0) return 0.0;
  std::vector<double> work(static_cast<std::size_t>(n));
  return dlansy_("1", "U", &n, a.data(), &n, work.data());
}

double reciprocal_condition(const Matrix& factor, double norm1) {
  const int n = order_of(factor);
  if (n == 0) return 1.0;
  std::vector<double> work(3 * static_cast<std::size_t>(n));
  std::vector<int> iwork(static_cast<std::size_t>(n));
  double rcond = 0.0;
  int info = 0;
  const BlasWorkspace workspace("the condition number estimate");
  dpocon_("U", &n, factor.data(), &n, &norm1, &rcond, work.data(), iwork.data(), &info);
  return info == 0 ? rcond : 0.0;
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
