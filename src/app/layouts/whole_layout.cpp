#include "app/layouts/whole_layout.hpp"

#include <algorithm>

#include "linalg/cholesky.hpp"
#include "genomic/genomic_product.hpp"
#include "pedigree/pedigree.hpp"

namespace gm {

AStats WholeLayout::make_a11(RunState& st, const std::vector<std::int64_t>& rows) {
  if (st.outputs.wants(MatrixKind::A)) {
    // The dense A of the whole pedigree is built only to be written; A11 is then its block.
    const Matrix a = dense_a(st.pedigree);
    write_outputs(st.outputs, {.kind = MatrixKind::A, .dense = &a, .ids = &st.pedigree.animal,
                                .names = pedigree_names(st)});
    a11_ = a11_from_dense(a, st.pedigree, st.pedigree_keys);
  } else {
    a11_ = a11_indirect(st.pedigree, st.pedigree_keys);
  }
  return a_stats(a11_, st.plan.adjust, rows);
}

void WholeLayout::make_g(RunState& st) {
  const std::int64_t n = st.store.nanimals;
  g_ = Matrix(n, n, "gmatrix");
  genomic_product(st.store, st.mscale, g_);
}

std::optional<GCorners> WholeLayout::corners() const {
  const std::int64_t n = g_.rows();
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

GStats WholeLayout::g_stats(const RunState& st, const std::vector<std::int64_t>& rows) const {
  return gm::g_stats(g_, st.plan.adjust, rows);
}

void WholeLayout::adjust(const AdjustPlan& steps) {
  const std::int64_t n = g_.rows();
  apply_adjustments_tile(steps, g_.data(), n, 0, n, 0, n,
                         steps.steps.blend ? a11_.data() : nullptr, n);
}

void WholeLayout::write(RunState& st, const MatrixToWrite& w, Held which) {
  if (!st.outputs.wants(w.kind)) return;
  MatrixToWrite dense = w;
  dense.dense = &held(which);
  write_outputs(st.outputs, dense);
}

double WholeLayout::mean_diagonal(Held which) const { return gm::mean_diagonal(held(which)); }

int WholeLayout::factor(Held which) { return cholesky_factor(held(which)); }

double WholeLayout::eigenvalue_bound(Held which) const {
  return smallest_eigenvalue_bound(held(which));
}

double WholeLayout::log_determinant(Held which) const {
  return log_determinant_from_factor(held(which));
}

int WholeLayout::invert(Held which) {
  Matrix& m = held(which);
  const int status = cholesky_inverse(m);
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
