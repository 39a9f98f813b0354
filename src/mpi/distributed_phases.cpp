/*
 * Carries out the distributed run phase by phase. The pedigree phase builds A11 from each
 * process's columns and finds the base rows, and the product phase makes G and prints its corners.
 * The adjust phase gathers statistics and adjusts G tile by tile, and the inverse phase factors,
 * checks, and inverts G in place. The helpers in the anonymous namespace each reduce local
 * elements with a grid sum or minimum, so every process ends with the same values and takes the
 * same branch. They are collective, so every process must call them in the same order.
 */
#include "mpi/distributed_phases.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "app/inverse_phase.hpp"
#include "app/pedigree_phase.hpp"
#include "linalg/cholesky.hpp"
#include "markers/marker_matrix.hpp"
#include "mpi/distributed_product.hpp"
#include "mpi/gathered_rows.hpp"
#include "mpi/scalapack.hpp"
#include "relmat/adjust_g.hpp"
#include "relmat/pedigree.hpp"
#include "textio/cpu_clock.hpp"
#include "textio/error.hpp"
#include "textio/padded.hpp"

namespace gm {

namespace {

// The k x k block of m at global rows and columns first .. first + k - 1, on every process.
Matrix gather_block(const DistMatrix& m, const ProcessGrid& grid, std::int64_t first,
                    std::int64_t k) {
  // The k x k buffer is column-major. For example, with first = n - 5, the global element (n - 3,
  // n - 1) lands at r = 2, c = 4, which is index 2 + 4 * 5 = 22.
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
  // A process that holds no given diagonal element leaves 0.0 there, so the sum gives the full
  // diagonal on every process.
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
  const bool all = rows.empty();
  // in marks the chosen rows, and an empty rows list marks every row.
  std::vector<char> in(static_cast<std::size_t>(m.n()), all ? 1 : 0);
  for (const std::int64_t r : rows) in[static_cast<std::size_t>(r)] = 1;
  double total = 0.0;
  // An element is added only when both its row and its column are chosen, so total is the sum over
  // the k x k submatrix, diagonal included.
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    if (!in[static_cast<std::size_t>(m.global_col(j))]) continue;
    for (std::int64_t i = 0; i < m.local_rows(); ++i) {
      if (in[static_cast<std::size_t>(m.global_row(i))]) total += m.local(i, j);
    }
  }
  total = grid.sum(total);
  // The diagonal mean is d / k, and the rest of the total is divided by the k(k - 1) off-diagonal
  // elements. For k = 3, a diagonal sum of 3 and a total of 6, the means are 1 and 0.5.
  const std::int64_t k = all ? m.n() : static_cast<std::int64_t>(rows.size());
  double d = 0.0;
  for (std::int64_t i = 0; i < k; ++i) {
    d += diag[static_cast<std::size_t>(all ? i : rows[static_cast<std::size_t>(i)])];
  }
  const double kd = static_cast<double>(k);
  return {d / kd, (total - d) / (kd * (kd - 1.0))};
}

std::int64_t distributed_negatives(const DistMatrix& m, const ProcessGrid& grid) {
  std::int64_t count = 0;
  for (std::int64_t j = 0; j < m.local_cols(); ++j) {
    // Every held element is tested, so negatives above and below the diagonal are each counted.
    for (std::int64_t i = 0; i < m.local_rows(); ++i) count += m.local(i, j) < 0.0;
  }
  return grid.sum(count);
}

// The first positive LAPACK status over every process (0 when none).
int agreed_status(int info, const ProcessGrid& grid) {
  // A negative info means an argument was wrong, and it is turned into an Error before any
  // reduction.
  if (info < 0)
    throw Error(ErrorKind::Degenerate, "ScaLAPACK argument " + std::to_string(-info) + " is wrong");
  // A process with no failure offers INT_MAX, so the minimum picks the smallest positive status.
  // With statuses {0, 4, 2} the result is 2, and with all zero it is 0.
  const int first = grid.min(info > 0 ? info : INT_MAX);
  return first == INT_MAX ? 0 : first;
}

// smallest_eigenvalue_bound of the factor held in g, on every process: the same steps of inverse
// iteration from the same start vector, with x and y as n x 1 matrices on process column 0.
double distributed_eigenvalue_bound(const DistMatrix& g, const ProcessGrid& grid) {
  // An empty matrix has no eigenvalue to bound, so the bound is infinity.
  if (g.n() == 0) return std::numeric_limits<double>::infinity();
  const int order = static_cast<int>(g.n()), nb = g.nb(), one = 1, zero = 0;
  const int ictxt = grid.context();
  const int lld = static_cast<int>(g.lld());
  int desc[9];
  int info = 0;
  // desc describes an n x 1 vector with g's row blocking, context and leading dimension, so x and
  // y have the same row distribution as g.
  descinit_(desc, &order, &one, &nb, &nb, &zero, &zero, &ictxt, &lld, &info);
  // This process's rows of the vectors: the rows of g it holds, when it lies in column 0.
  const std::int64_t mine = grid.mycol() == 0 ? g.local_rows() : 0;
  std::vector<double> x(static_cast<std::size_t>(g.lld()), 0.0), y(x.size());
  for (std::int64_t i = 0; i < mine; ++i)
    x[static_cast<std::size_t>(i)] = eigen_start(g.global_row(i));
  double bound = std::numeric_limits<double>::infinity();
  // Each step solves U'U y = x with the factor in g and keeps the smallest x'y / y'y seen so far.
  // Then x becomes y scaled to unit length for the next step.
  for (int step = 0; step < kInverseIterations; ++step) {
    y = x;
    info = 0;
    pdpotrs_("U", &order, &one, g.data(), &one, &one, g.desc(), y.data(), &one, &one, desc, &info);
    // agreed_status is collective, so it is called on every step by every process, before the
    // sums.
    const int status = agreed_status(info, grid);
    std::vector<double> dots{0.0, 0.0};
    for (std::int64_t i = 0; i < mine; ++i) {
      const auto k = static_cast<std::size_t>(i);
      dots[0] += x[k] * y[k];
      dots[1] += y[k] * y[k];
    }
    grid.sum(dots);
    const double xy = dots[0], yy = dots[1];
    // status and yy are the same everywhere, so a failed solve, or a y whose squared norm is not a
    // positive finite number, gives 0.0 on every process.
    if (status != 0 || !std::isfinite(yy) || !(yy > 0.0)) return 0.0;
    bound = std::min(bound, xy / yy);
    const double scale = 1.0 / std::sqrt(yy);
    for (std::int64_t i = 0; i < mine; ++i)
      x[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] * scale;
  }
  return bound;
}

}  // namespace

// A11 is built as in DistributedLayout::make_a11. Base rows are found only under base-population
// scaling, and every process takes part in writing A11.
DistPedigree distributed_pedigree_phase(RunState& st, const ProcessGrid& grid, int nb,
                                        Console& console) {
  const double start = cpu_seconds();
  const std::vector<std::int64_t>& idused = st.ids.idused;
  DistPedigree out;
  warn_outside_pedigree(st.pedigree, idused, console);
  if (st.outputs.wants(MatrixKind::A)) {
    // The dense A of the whole pedigree is made only to be written, on the root.
    grid.on_root([&] {
      const Matrix a = dense_a(st.pedigree);
      write_outputs(st.outputs, {.kind = MatrixKind::A, .dense = &a});
    });
  }
  const auto n = static_cast<std::int64_t>(idused.size());
  out.a11 = DistMatrix(grid, n, nb, "amat(2)");
  const std::vector<std::int64_t> cols = out.a11.global_cols();
  std::vector<std::int64_t> local_col(static_cast<std::size_t>(n), -1);
  for (std::size_t j = 0; j < cols.size(); ++j)
    local_col[static_cast<std::size_t>(cols[j])] = static_cast<std::int64_t>(j);
  const std::vector<std::int64_t> rows = out.a11.global_rows();
  a11_columns(st.pedigree, idused, cols, [&](std::int64_t k, const double* col) {
    const std::int64_t j = local_col[static_cast<std::size_t>(k)];
    for (std::size_t i = 0; i < rows.size(); ++i)
      out.a11.local(static_cast<std::int64_t>(i), j) = col[rows[i]];
  });
  if (st.plan.adjust.agscale == AgScale::BasePopulation) {
    out.base_rows = scaling_base_rows(idused, st.idbase, console);
  }
  write_distributed(st.outputs, MatrixKind::A11, out.a11, grid, nullptr);
  console.timing("Time used for A-matrix = ", cpu_seconds() - start);
  return out;
}

DistMatrix distributed_product_phase(RunState& st, const ProcessGrid& grid, int nb,
                                     Console& console) {
  const std::int64_t n = st.store.nanimals;
  DistMatrix g(grid, n, nb, "gmatrix");
  const double start = cpu_seconds();
  distributed_genomic_product(st.store, st.mscale, grid, g);
  // Both gathers are collective and run on every process. When n is under 5, k is n and both
  // corners are the whole matrix.
  const std::int64_t k = std::min<std::int64_t>(5, n);
  const Matrix first = gather_block(g, grid, 0, k);
  const Matrix last = gather_block(g, grid, n - k, k);
  print_g_corners(first, last, console);
  if (st.outputs.wants(MatrixKind::M)) {
    // Every process holds the whole genotype store: the root fills and writes M's rows.
    grid.on_root([&] {
      // M is never formed whole: each row i is filled by fill_m_row from the store.
      FilledRows m(n, st.mscale.nloci(),
                   [&](std::int64_t i, double* row) { fill_m_row(st.store, st.mscale, i, row); });
      write_outputs(st.outputs, {.kind = MatrixKind::M, .rows = &m, .ids = &st.store.idnum});
    });
  }
  console.timing("Time used for calculate MxM'", cpu_seconds() - start);
  return g;
}

void distributed_adjust_phase(DistMatrix& g, const RunPlan& plan, const DistPedigree* ped,
                              const RunSummary& summary, const ProcessGrid& grid,
                              Console& console) {
  const AdjustSettings& a = plan.adjust;
  // The static empty list stands for every row when scaling is not by base population. ped must be
  // non-null under base-population scaling and under blend, because both dereference it.
  static const std::vector<std::int64_t> all;
  const std::vector<std::int64_t>& rows =
      a.agscale == AgScale::BasePopulation ? ped->base_rows : all;
  GStats stats;
  stats.diag = diagonal(g, grid);
  stats.negatives = distributed_negatives(g, grid);
  if (a.agscale != AgScale::None) stats.means = distributed_means(g, stats.diag, rows, grid);
  AStats astats;
  if (ped != nullptr) {
    // The regression's row count is the number of base rows under base-population scaling, and
    // every animal otherwise.
    astats.nrows =
        a.agscale == AgScale::BasePopulation ? static_cast<std::int64_t>(rows.size()) : g.n();
    const std::vector<double> adiag = diagonal(ped->a11, grid);
    if (a.agscale != AgScale::None && astats.nrows >= 2) {
      astats.means = distributed_means(ped->a11, adiag, rows, grid);
    }
    if (a.blend) astats.diag = adiag;
  }
  const double start = cpu_seconds();
  // Every process plans from the same summed statistics, so every process applies the same steps.
  const AdjustPlan steps = plan_adjustments(a, stats, ped != nullptr ? &astats : nullptr);
  if (a.agscale != AgScale::None) print_regression(steps.regression, console);
  print_summary(plan.markers.source, summary, stats.negatives, steps.mdiag, console);
  check_rescaling(steps);
  // Tile by tile: a tile is one nb x nb block of the global matrix, contiguous in the local array.
  const int nb = g.nb();
  // The tiling is the same as in DistributedLayout::adjust. A11 shares g's layout, so its tile
  // starts at the same local offset.
  for (std::int64_t j0 = 0; j0 < g.local_cols(); j0 += nb) {
    const std::int64_t w = std::min<std::int64_t>(nb, g.local_cols() - j0);
    for (std::int64_t i0 = 0; i0 < g.local_rows(); i0 += nb) {
      const std::int64_t h = std::min<std::int64_t>(nb, g.local_rows() - i0);
      const double* a11 = a.blend ? ped->a11.data() + i0 + j0 * ped->a11.lld() : nullptr;
      apply_adjustments_tile(steps, &g.local(i0, j0), g.lld(), g.global_row(i0), h,
                             g.global_col(j0), w, a11, a.blend ? ped->a11.lld() : 0);
    }
  }
  if (a.rescale) print_rescaling(a.diag_one, console);
  console.timing("Time used for adjust G matrix", cpu_seconds() - start);
  console.blank();
  console.line(" G-matrix has been built successfully");
}

void distributed_inverse_phase(DistMatrix& g, RunState& st, const ProcessGrid& grid,
                               Console& console) {
  const RunPlan& p = st.plan;
  // Nothing is done unless factorisation was asked for; the log determinant and the inverse both
  // need the factor.
  if (!p.factorise) return;
  const double start = cpu_seconds();
  const int order = static_cast<int>(g.n());
  const int one = 1;
  int info = 0;
  // The mean of the diagonal before the factorisation, as the whole run takes it.
  double mean_diag = 0.0;
  // The mean has to be taken here, because pdpotrf overwrites the diagonal with the factor's.
  for (const double d : diagonal(g, grid)) mean_diag += d;
  if (order > 0) mean_diag /= order;
  if (order > 0) pdpotrf_("U", &order, g.data(), &one, &one, g.desc(), &info);
  const int status = agreed_status(info, grid);
  // status is the same on every process, so all of them report and call not_positive_definite
  // together.
  if (status != 0) {
    console.empty();
    console.line(Record().text("DPOTRF information for G-matrix = ").i32(status));
    not_positive_definite(st.idnum, status);
  }
  // Every process has the same sums, hence the same verdict.
  check_singular(distributed_eigenvalue_bound(g, grid), g.n(), mean_diag);
  if (p.logdet) {
    // The factor's diagonal in row order, summed as the one-process run sums it.
    const std::vector<double> d = diagonal(g, grid);
    double sum = 0.0;
    // G = U'U, so log det G is twice the sum of log u_ii.
    for (const double x : d) sum += std::log(x);
    st.logdet = 2.0 * sum;
    console.empty();
    console.line(Record().text(padded("log determinant of Gmatrix", 46)).real(st.logdet));
  }
  if (p.invert) {
    info = 0;
    // pdpotri works from the factor still held in g and turns its upper triangle into that of the
    // inverse.
    if (order > 0) pdpotri_("U", &order, g.data(), &one, &one, g.desc(), &info);
    const int inv_status = agreed_status(info, grid);
    if (inv_status != 0) {
      console.empty();
      console.line(Record().text("DPOTRI information for Gmatrix").i32(inv_status));
      not_positive_definite(st.idnum, inv_status);
    }
    // The upper triangle is copied into the lower one so that the whole symmetric inverse is
    // written.
    g.mirror_upper();
    console.timing("Time used for calculate inv_G matrix", cpu_seconds() - start);
    write_distributed(st.outputs, MatrixKind::GInverse, g, grid, &st.idnum, st.logdet);
  }
}

}  // namespace gm
