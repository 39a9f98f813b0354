#include "mpi/dist_matrix_ops.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "linalg/cholesky.hpp"
#include "mpi/scalapack.hpp"
#include "support/error.hpp"

namespace gm {

// The k x k block of m at global rows and columns first .. first + k - 1, on every process.
Matrix gather_block(const DistMatrix& m, const ProcessGrid& grid, std::int64_t first,
                    std::int64_t k) {
  std::vector<double> v(static_cast<std::size_t>(k * k), 0.0);
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    const std::int64_t c = m.global_col(j) - first;
    if (c < 0 || c >= k) continue;
    for (std::int64_t i = 0; i < m.local_rows(); ++i) {
      const std::int64_t r = m.global_row(i) - first;
      if (r >= 0 && r < k) v[static_cast<std::size_t>(r + c * k)] = m.local(i, j);
    }
  }
  grid.sum(v);  // each element is held by one process: the others add 0.0
  Matrix block(k, k, "corner");
  std::copy(v.begin(), v.end(), block.data());
  return block;
}

// The diagonal of m on every process.
std::vector<double> diagonal(const DistMatrix& m, const ProcessGrid& grid) {
  std::vector<double> d(static_cast<std::size_t>(m.n()), 0.0);
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    const std::int64_t c = m.global_col(j);
    for (std::int64_t i = 0; i < m.local_rows(); ++i) {
      if (m.global_row(i) == c) d[static_cast<std::size_t>(c)] = m.local(i, j);
    }
  }
  grid.sum(d);
  return d;
}

// The means of a symmetric matrix over the rows and columns rows (all when empty), as block_means
// gives them for a whole matrix; diag is its diagonal.
BlockMeans distributed_means(const DistMatrix& m, const std::vector<double>& diag,
                             const std::vector<std::int64_t>& rows, const ProcessGrid& grid) {
  const std::vector<char> in = regression_members(rows, m.n());
  double total = 0.0;
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    if (!in[static_cast<std::size_t>(m.global_col(j))]) continue;
    for (std::int64_t i = 0; i < m.local_rows(); ++i) {
      if (in[static_cast<std::size_t>(m.global_row(i))]) total += m.local(i, j);
    }
  }
  return means_from_diagonal(diag, grid.sum(total), rows);
}

std::int64_t distributed_negatives(const DistMatrix& m, const ProcessGrid& grid) {
  std::int64_t count = 0;
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    for (std::int64_t i = 0; i < m.local_rows(); ++i) count += m.local(i, j) < 0.0;
  }
  return grid.sum(count);
}

void permute_symmetric(DistMatrix& m, const std::vector<std::int64_t>& order) {
  const auto n = static_cast<int>(m.n());
  // pos[i]: where the row that was i is now; at[p]: which row is now at p.
  std::vector<std::int64_t> pos(order.size()), at(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) pos[i] = at[i] = static_cast<std::int64_t>(i);
  const int one = 1;
  for (int k = 0; k < n; ++k) {
    const std::int64_t p = pos[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
    if (p == k) continue;
    const int a = k + 1, b = static_cast<int>(p) + 1;
    // Rows a and b (increment n: along a row), then columns a and b (increment 1).
    pdswap_(&n, m.data(), &a, &one, m.desc(), &n, m.data(), &b, &one, m.desc(), &n);
    pdswap_(&n, m.data(), &one, &a, m.desc(), &one, m.data(), &one, &b, m.desc(), &one);
    const std::int64_t moved = at[static_cast<std::size_t>(k)];
    at[static_cast<std::size_t>(p)] = moved;
    pos[static_cast<std::size_t>(moved)] = p;
    at[static_cast<std::size_t>(k)] = order[static_cast<std::size_t>(k)];
    pos[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = k;
  }
}

// The first positive LAPACK status over every process (0 when none).
int agreed_status(int info, const ProcessGrid& grid) {
  if (info < 0)
    throw Error(ErrorKind::Degenerate, "ScaLAPACK argument " + std::to_string(-info) + " is wrong");
  const int first = grid.min(info > 0 ? info : INT_MAX);
  return first == INT_MAX ? 0 : first;
}

// smallest_eigenvalue_bound of the factor held in g, on every process: the same steps of inverse
// iteration from the same start vector, with x and y as n x 1 matrices on process column 0.
double distributed_eigenvalue_bound(const DistMatrix& g, const ProcessGrid& grid) {
  if (g.n() == 0) return std::numeric_limits<double>::infinity();
  const int order = static_cast<int>(g.n()), nb = g.nb(), one = 1, zero = 0;
  const int ictxt = grid.context();
  const int lld = static_cast<int>(g.lld());
  int desc[9];
  int info = 0;
  descinit_(desc, &order, &one, &nb, &nb, &zero, &zero, &ictxt, &lld, &info);
  // This process's rows of the vectors: the rows of g it holds, when it lies in column 0.
  const std::int64_t mine = grid.mycol() == 0 ? g.local_rows() : 0;
  std::vector<double> x(static_cast<std::size_t>(g.lld()), 0.0), y(x.size());
  for (std::int64_t i = 0; i < mine; ++i)
    x[static_cast<std::size_t>(i)] = eigen_start(g.global_row(i));
  double bound = std::numeric_limits<double>::infinity();
  for (int step = 0; step < kInverseIterations; ++step) {
    y = x;
    info = 0;
    pdpotrs_("U", &order, &one, g.data(), &one, &one, g.desc(), y.data(), &one, &one, desc, &info);
    const int status = agreed_status(info, grid);
    std::vector<double> dots{0.0, 0.0};
    for (std::int64_t i = 0; i < mine; ++i) {
      const auto k = static_cast<std::size_t>(i);
      dots[0] += x[k] * y[k];
      dots[1] += y[k] * y[k];
    }
    grid.sum(dots);
    const double xy = dots[0], yy = dots[1];
    if (status != 0 || !std::isfinite(yy) || !(yy > 0.0)) return 0.0;
    bound = std::min(bound, xy / yy);
    const double scale = 1.0 / std::sqrt(yy);
    for (std::int64_t i = 0; i < mine; ++i)
      x[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] * scale;
  }
  return bound;
}

std::vector<double> lower_row(const DistMatrix& m, const ProcessGrid& grid, std::int64_t r) {
  std::vector<double> row(static_cast<std::size_t>(m.n()), 0.0);
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    const std::int64_t c = m.global_col(j);
    for (std::int64_t i = 0; i < m.local_rows(); ++i) {
      const std::int64_t gr = m.global_row(i);
      if (gr < c) continue;
      if (gr == r)
        row[static_cast<std::size_t>(c)] = m.local(i, j);
      else if (c == r)
        row[static_cast<std::size_t>(gr)] = m.local(i, j);
    }
  }
  grid.sum(row);  // each element is held by one process: the others add 0.0
  return row;
}

}  // namespace gm
