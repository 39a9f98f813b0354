#include "linalg/cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "linalg/blas.hpp"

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
  dpotrf_("U", &n, a.data(), &n, &info);
  return info;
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
  dsyrk_("U", "N", &n, &k, &alpha, a, &lda, &beta, c.data(), &lda);
}

}  // namespace gm
