/*
 * Implements the one-process layout on two dense n x n matrices chosen by Held: G from the full
 * genomic product, and A11 either from the dense A when the A file is written or by the indirect
 * method otherwise. Adjustment, writing and the Cholesky steps all work in place. So factor must
 * come before eigenvalue_bound, log_determinant and invert, and invert overwrites the factor.
 */
#include "app/layouts/whole_layout.hpp"

#include <algorithm>

#include "genomic/genomic_product.hpp"
#include "linalg/cholesky.hpp"
#include "pedigree/pedigree.hpp"

namespace gm {

AStats WholeLayout::make_a11(const A11Source& in, OutputPlan& outputs,
                             const std::vector<std::int64_t>& rows) {
  if (outputs.wants(MatrixKind::A)) {
    // The dense A of the whole pedigree is built only to be written; A11 is then its block.
    const Matrix a = dense_a(in.pedigree);
    write_outputs(
        outputs,
        {.kind = MatrixKind::A, .dense = &a, .ids = &in.pedigree.animal, .names = in.a_names});
    // A11 is cut from a before a is destroyed at the end of this branch, so the dense A is
    // computed once for both uses.
    a11_ = a11_from_dense(a, in.pedigree, in.keys);
  } else {
    a11_ = a11_indirect(in.pedigree, in.keys);
  }
  return a_stats(a11_, in.adjust, rows);
}

void WholeLayout::make_g(const ProductSource& in) {
  const std::int64_t n = in.store.nanimals;
  g_ = Matrix(n, n, "gmatrix");
  genomic_product(in.store, in.mscale, g_);
}

std::optional<GCorners> WholeLayout::corners() const {
  const std::int64_t n = g_.rows();
  // With n = 3, k = 3 and both corners are the whole matrix; with n = 10 the last block starts at
  // row 5.
  const std::int64_t k = std::min<std::int64_t>(5, n);
  auto block = [&](std::int64_t first) {
    Matrix b(k, k, "corner");
    for (std::int64_t c = 0; c < k; ++c) {
      for (std::int64_t r = 0; r < k; ++r) b(r, c) = g_(first + r, first + c);
    }
    return b;
  };
  return GCorners{block(0), block(n - k)};
}

GStats WholeLayout::g_stats(const ProductSource&, const AdjustSettings& adjust,
                            const std::vector<std::int64_t>& rows) const {
  return gm::g_stats(g_, adjust, rows);
}

void WholeLayout::adjust(const AdjustPlan& steps) {
  const std::int64_t n = g_.rows();
  // A leading dimension of n with row and column offsets of 0 covers every element; A11 is passed
  // only when the plan blends.
  apply_adjustments_tile(steps, g_.data(), n, 0, n, 0, n, steps.steps.blend ? a11_.data() : nullptr,
                         n);
}

void WholeLayout::write(OutputPlan& outputs, const MatrixToWrite& w, Held which) {
  if (!outputs.wants(w.kind)) return;
  MatrixToWrite dense = w;
  dense.dense = &held(which);
  write_outputs(outputs, dense);
}

double WholeLayout::mean_diagonal(Held which) const {
  return gm::mean_diagonal(held(which));
}

int WholeLayout::factor(Held which) {
  return cholesky_factor(held(which));
}

double WholeLayout::eigenvalue_bound(Held which) const {
  return smallest_eigenvalue_bound(held(which));
}

double WholeLayout::log_determinant(Held which) const {
  return log_determinant_from_factor(held(which));
}

int WholeLayout::invert(Held which) {
  Matrix& m = held(which);
  const int status = cholesky_inverse(m);
  // The lower triangle is filled from the upper only on status 0; a failed inverse is returned as
  // it is.
  if (status == 0) fill_lower_from_upper(m);
  return status;
}

std::vector<double> WholeLayout::unfactored_row(Held which, std::int64_t r) const {
  const Matrix& m = held(which);
  std::vector<double> row(static_cast<std::size_t>(m.rows()));
  for (std::int64_t c = 0; c < m.rows(); ++c) {
    row[static_cast<std::size_t>(c)] = c <= r ? m(r, c) : m(c, r);
  }
  return row;
}

void WholeLayout::combine(double tau, double omega) {
  single_step_difference(a11_.data(), g_.data(), a11_.rows() * a11_.cols(), tau, omega);
}

}  // namespace gm
