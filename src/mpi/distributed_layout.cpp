/*
 * Builds and works on G and A11 for a run spread over an MPI process grid. place fixes the block
 * size first, and make_a11 and make_g then use it for both matrices, so their local arrays line up
 * element for element; adjust's blend and combine rely on that. The diagonal, sums, factor status
 * and eigenvalue bound are each formed from local elements and then summed or agreed over the
 * grid, so every process takes the same branch. Files go through write_distributed, where the root
 * gathers row panels and the other processes serve them. Every method is collective, so all
 * processes must call them in the same order.
 */
#include "mpi/distributed_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "mpi/dist_matrix_ops.hpp"
#include "mpi/distributed_product.hpp"
#include "mpi/gathered_rows.hpp"
#include "mpi/scalapack.hpp"
#include "pedigree/pedigree.hpp"

namespace gm {

void DistributedLayout::place(std::int64_t n, Console& console) {
  // This must run before make_a11 and make_g, because both build their matrices with nb_, which is
  // 1 until then.
  nb_ = block_size(n, grid_);
  console.line(Record()
                   .text("process grid (rows, columns) and block size of G")
                   .i32(grid_.nprow())
                   .i32(grid_.npcol())
                   .i32(nb_));
}

AStats DistributedLayout::make_a11(const A11Source& in, OutputPlan& outputs,
                                   const std::vector<std::int64_t>& rows) {
  if (outputs.wants(MatrixKind::A)) {
    // The dense A of the whole pedigree is made only to be written, on the root.
    grid_.on_root([&] {
      const Matrix a = dense_a(in.pedigree);
      write_outputs(
          outputs,
          {.kind = MatrixKind::A, .dense = &a, .ids = &in.pedigree.animal, .names = in.a_names});
    });
  }
  // A11 has one row and column per key. local_col turns a global column into its index in this
  // process's local array, and a column held by another process maps to -1.
  const auto n = static_cast<std::int64_t>(in.keys.size());
  a11_ = DistMatrix(grid_, n, nb_, "amat(2)");
  const std::vector<std::int64_t> cols = a11_.global_cols();
  std::vector<std::int64_t> local_col(static_cast<std::size_t>(n), -1);
  for (std::size_t j = 0; j < cols.size(); ++j)
    local_col[static_cast<std::size_t>(cols[j])] = static_cast<std::int64_t>(j);
  const std::vector<std::int64_t> held_rows = a11_.global_rows();
  // a11_columns is given only this process's global columns. Each column arrives as a full-length
  // array, and only the rows this process holds are copied from it.
  a11_columns(in.pedigree, in.keys, cols, [&](std::int64_t k, const double* col) {
    const std::int64_t j = local_col[static_cast<std::size_t>(k)];
    for (std::size_t i = 0; i < held_rows.size(); ++i)
      a11_.local(static_cast<std::int64_t>(i), j) = col[held_rows[i]];
  });
  const AdjustSettings& a = in.adjust;
  AStats astats;
  astats.nrows = regression_count(a.agscale, rows, n);
  // diagonal is collective, so every process calls it even when neither the means nor the blend
  // use the result.
  const std::vector<double> adiag = diagonal(a11_, grid_);
  // The off-diagonal mean divides by k(k - 1), so the means are only formed when at least two rows
  // take part.
  if (a.agscale != AgScale::None && astats.nrows >= 2) {
    astats.means = distributed_means(a11_, adiag, rows, grid_);
  }
  if (a.blend) astats.diag = adiag;
  return astats;
}

void DistributedLayout::make_g(const ProductSource& in) {
  g_ = DistMatrix(grid_, in.store.nanimals, nb_, "gmatrix");
  distributed_genomic_product(in.store, in.mscale, grid_, g_);
}

std::optional<GCorners> DistributedLayout::corners() const {
  const std::int64_t n = g_.n();
  const std::int64_t k = std::min<std::int64_t>(5, n);
  // Both gathers are collective, so every process builds both corners. When n is 3, k is also 3
  // and both corners are the whole matrix.
  return GCorners{gather_block(g_, grid_, 0, k), gather_block(g_, grid_, n - k, k)};
}

GStats DistributedLayout::g_stats(const ProductSource&, const AdjustSettings& adjust,
                                  const std::vector<std::int64_t>& rows) const {
  GStats stats;
  stats.diag = diagonal(g_, grid_);
  stats.negatives = distributed_negatives(g_, grid_);
  if (adjust.agscale != AgScale::None) {
    stats.means = distributed_means(g_, stats.diag, rows, grid_);
  }
  return stats;
}

void DistributedLayout::adjust(const AdjustPlan& steps) {
  const bool blend = steps.steps.blend;
  // Stepping by nb_ through local columns and rows lands on tile boundaries, because each process
  // holds whole nb-wide blocks; w and h clip the last, narrower tile. A11 has the same layout, so
  // the same offsets address its matching tile.
  for (std::int64_t j0 = 0; j0 < g_.local_cols(); j0 += nb_) {
    const std::int64_t w = std::min<std::int64_t>(nb_, g_.local_cols() - j0);
    for (std::int64_t i0 = 0; i0 < g_.local_rows(); i0 += nb_) {
      const std::int64_t h = std::min<std::int64_t>(nb_, g_.local_rows() - i0);
      const double* a11 = blend ? a11_.data() + i0 + j0 * a11_.lld() : nullptr;
      apply_adjustments_tile(steps, &g_.local(i0, j0), g_.lld(), g_.global_row(i0), h,
                             g_.global_col(j0), w, a11, blend ? a11_.lld() : 0);
    }
  }
}

void DistributedLayout::write(OutputPlan& outputs, const MatrixToWrite& w, Held which) {
  if (w.block_at == nullptr || !outputs.wants(w.kind)) {
    write_distributed(outputs, w, held(which), grid_);
    return;
  }
  // H-inverse reads the block's rows in the order of their places in A-inverse, and the rows are
  // gathered in increasing order: the block's rows and columns are put in that order first, in
  // place (the block is not needed after its file).
  const std::vector<std::int32_t>& at = *w.block_at;
  // order[k] is the block row with the k-th smallest place in A-inverse. For places {7, 2, 5},
  // order is {1, 2, 0} and sorted becomes {2, 5, 7}.
  std::vector<std::int64_t> order(at.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    return at[static_cast<std::size_t>(a)] < at[static_cast<std::size_t>(b)];
  });
  // The held matrix is rearranged in place, so afterwards it no longer has its old row order.
  permute_symmetric(held(which), order);
  std::vector<std::int32_t> sorted(at.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = at[static_cast<std::size_t>(order[k])];
  MatrixToWrite in_order = w;
  in_order.block_at = &sorted;
  write_distributed(outputs, in_order, held(which), grid_);
}

double DistributedLayout::mean_diagonal(Held which) const {
  const DistMatrix& m = held(which);
  // Summed in row order, as the one-process run sums it.
  double mean = 0.0;
  for (const double d : diagonal(m, grid_)) mean += d;
  // An empty matrix gives 0.0 instead of a division by zero.
  return m.n() > 0 ? mean / static_cast<double>(m.n()) : 0.0;
}

int DistributedLayout::factor(Held which) {
  DistMatrix& m = held(which);
  const int order = static_cast<int>(m.n());
  const int one = 1;
  int info = 0;
  // On an empty matrix the call is skipped and the status stays 0. Otherwise the upper triangle is
  // overwritten with the factor U, where G = U'U.
  if (order > 0) pdpotrf_("U", &order, m.data(), &one, &one, m.desc(), &info);
  // Every process returns the same status, so callers branch together.
  return agreed_status(info, grid_);
}

double DistributedLayout::eigenvalue_bound(Held which) const {
  return distributed_eigenvalue_bound(held(which), grid_);
}

double DistributedLayout::log_determinant(Held which) const {
  // The factor's diagonal in row order, summed as the one-process run sums it.
  double sum = 0.0;
  for (const double x : diagonal(held(which), grid_)) sum += std::log(x);
  // det G is the square of the product of U's diagonal, which gives twice the sum of its logs.
  // This is only meaningful after factor.
  return 2.0 * sum;
}

int DistributedLayout::invert(Held which) {
  DistMatrix& m = held(which);
  const int order = static_cast<int>(m.n());
  const int one = 1;
  int info = 0;
  if (order > 0) pdpotri_("U", &order, m.data(), &one, &one, m.desc(), &info);
  const int status = agreed_status(info, grid_);
  // pdpotri fills only the upper triangle, and the lower one is mirrored from it only on success.
  if (status == 0) m.mirror_upper();
  return status;
}

std::vector<double> DistributedLayout::unfactored_row(Held which, std::int64_t r) const {
  return lower_row(held(which), grid_, r);
}

void DistributedLayout::combine(double tau, double omega) {
  // G and A11 share the grid and the block size, so their local arrays match element for element.
  single_step_difference(a11_.data(), g_.data(), a11_.lld() * a11_.local_cols(), tau, omega);
}

}  // namespace gm
