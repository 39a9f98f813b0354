// The leading eigenpairs of G for its principal components (declared in g_checks.hpp).

#include <arpack/arpack.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "linalg/blas.hpp"
#include "qc/g_checks.hpp"

namespace gm {

namespace {

// A start vector of the same entries on every run (ARPACK's own random start changes from call to
// call within a process): splitmix64 of the index, mapped to (-1, 1). A vector of equal entries
// would do badly: G 1 is about 0 for centred genotypes.
double start_entry(std::int64_t i) {
  std::uint64_t z = static_cast<std::uint64_t>(i) + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
}

// Unit length is kept; the sign puts the element of largest magnitude positive (the first such).
void fix_sign(std::vector<double>& v) {
  std::size_t at = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (std::fabs(v[i]) > std::fabs(v[at])) at = i;
  }
  if (!v.empty() && v[at] < 0.0) {
    for (double& x : v) x = -x;
  }
}

Eigenpairs dense_eigenpairs(const Matrix& g, std::int32_t nev) {
  const int n = static_cast<int>(g.rows());
  Eigenpairs out;
  if (n == 0) return out;
  std::vector<double> a(g.data(), g.data() + static_cast<std::size_t>(n) * n);
  std::vector<double> w(n);
  int lwork = std::max(1, 3 * n), info = 0;
  std::vector<double> work(lwork);
  dsyev_("V", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
  if (info != 0) {
    out.converged = false;
    return out;
  }
  for (int k = 0; k < std::min(nev, n); ++k) {
    const int c = n - 1 - k;  // dsyev: increasing order
    out.values.push_back(w[c]);
    std::vector<double> v(a.begin() + static_cast<std::ptrdiff_t>(c) * n,
                          a.begin() + static_cast<std::ptrdiff_t>(c + 1) * n);
    fix_sign(v);
    out.vectors.push_back(std::move(v));
  }
  return out;
}

}  // namespace

Eigenpairs top_eigenpairs(const Matrix& g, const EigenOptions& options) {
  const std::int64_t n64 = g.rows();
  const std::int32_t nev = options.nev;
  if (n64 <= 2 * nev + 1) return dense_eigenpairs(g, nev);
  const int n = static_cast<int>(n64);
  const int ncv = static_cast<int>(std::min<std::int64_t>(n, std::max(options.ncv, 2 * nev + 1)));
  const int lworkl = ncv * (ncv + 8);
  std::vector<double> resid(n), v(static_cast<std::size_t>(n) * ncv), workd(3 * n64), workl(lworkl);
  for (int i = 0; i < n; ++i) resid[i] = start_entry(i);
  int iparam[11] = {}, ipntr[11] = {};
  iparam[0] = 1;  // exact shifts
  iparam[2] = options.max_restarts;
  iparam[6] = 1;          // mode 1: A x = lambda x
  int ido = 0, info = 1;  // info 1: resid holds the start vector
  const double one = 1.0, zero = 0.0;
  const int inc = 1;
  Eigenpairs out;
  for (;;) {
    dsaupd_c(&ido, "I", n, "LA", nev, options.tol, resid.data(), ncv, v.data(), n, iparam, ipntr,
             workd.data(), workl.data(), lworkl, &info);
    if (ido != 1 && ido != -1) break;
    // y = G x over the upper triangle (ipntr counts from 1).
    const double* x = workd.data() + ipntr[0] - 1;
    double* y = workd.data() + ipntr[1] - 1;
    dsymv_("U", &n, &one, g.data(), &n, x, &inc, &zero, y, &inc);
    ++out.products;
  }
  // info 1: the restarts ran out; the pairs that converged (iparam[4]) may still be enough.
  if ((info != 0 && info != 1) || iparam[4] < nev) {
    out.converged = false;
    return out;
  }
  std::vector<int> select(ncv, 1);
  std::vector<double> d(nev), z(static_cast<std::size_t>(n) * nev);
  int einfo = 0;
  dseupd_c(1, "A", select.data(), d.data(), z.data(), n, 0.0, "I", n, "LA", nev, options.tol,
           resid.data(), ncv, v.data(), n, iparam, ipntr, workd.data(), workl.data(), lworkl,
           &einfo);
  if (einfo != 0) {
    out.converged = false;
    return out;
  }
  // dseupd gives the eigenvalues in increasing order.
  std::vector<int> order(nev);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return d[a] > d[b]; });
  for (const int k : order) {
    out.values.push_back(d[k]);
    std::vector<double> vec(z.begin() + static_cast<std::ptrdiff_t>(k) * n,
                            z.begin() + static_cast<std::ptrdiff_t>(k + 1) * n);
    fix_sign(vec);
    out.vectors.push_back(std::move(vec));
  }
  return out;
}

}  // namespace gm
