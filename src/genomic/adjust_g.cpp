/*
 * Adjusts G in two phases. First, statistics are taken from the whole G (g_stats), from blocks of
 * M without G (g_stats_from_m) and from A11 (a_stats). plan_adjustments turns them into a plan:
 * the regression of G on A, the mean diagonal after the regression, blend and additions, and the
 * rescaling factor. apply_adjustments and apply_adjustments_tile then pass each element through
 * the same adjusted() steps and multiply by that factor. G and A must be summed over the same
 * regression_rows, so that both means describe one block.
 */
#include "genomic/adjust_g.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "genomic/genomic_product.hpp"
#include "support/error.hpp"
#include "support/free_format.hpp"

namespace gm {

namespace {

// One element through the steps before the rescaling, in their order.
inline double adjusted(const AdjustPlan& p, double v, double a, bool diagonal) {
  // The regression comes first, so the blend and the additions act on the A-scaled value.
  // plan_adjustments uses this same function for mdiag, so the factor matches what the apply step
  // gives.
  if (p.steps.agscale != AgScale::None) v = p.regression.aint + p.regression.breg * v;
  // Equals (1 - p) v + p a; e.g. p = 0.05, v = 1.2, a = 1.0 gives 1.19.
  if (p.steps.blend) v = v + p.steps.p_amatrix * (a - v);
  if (diagonal && p.steps.add_diag) v += p.steps.diag_add;
  if (p.steps.add_all) v += p.steps.g_add;
  return v;
}

std::string agscale_label(AgScale s) {
  // Only reached with agscale not None: "2" for BasePopulation, "1" otherwise.
  return s == AgScale::BasePopulation ? "2" : "1";
}

}  // namespace

const std::vector<std::int64_t>& regression_rows(AgScale agscale,
                                                 const std::vector<std::int64_t>& base_rows) {
  // An empty vector means every row; it is static so that the returned reference outlives the
  // call.
  static const std::vector<std::int64_t> every;
  return agscale == AgScale::BasePopulation ? base_rows : every;
}

std::int64_t regression_count(AgScale agscale, const std::vector<std::int64_t>& rows,
                              std::int64_t n) {
  // With BasePopulation the count is the number of base animals found, possibly 0, so an empty
  // list here means none rather than every row.
  return agscale == AgScale::BasePopulation ? static_cast<std::int64_t>(rows.size()) : n;
}

std::vector<char> regression_members(const std::vector<std::int64_t>& rows, std::int64_t n) {
  // An empty list marks every row; otherwise all start at 0 and the listed rows are set, a
  // repeated row simply setting 1 again.
  std::vector<char> in(static_cast<std::size_t>(n), rows.empty() ? 1 : 0);
  for (const std::int64_t r : rows) in[static_cast<std::size_t>(r)] = 1;
  return in;
}

BlockMeans means_from_sums(double diag, double total, std::int64_t k) {
  const double kd = static_cast<double>(k);
  // k diagonal and k(k - 1) off-diagonal elements; e.g. k = 2, diag 4, total 6 gives {2, 1}. k
  // must be at least 2 for a finite off-diagonal mean, which plan_adjustments checks before using
  // it.
  return {diag / kd, (total - diag) / (kd * (kd - 1.0))};
}

BlockMeans means_from_diagonal(const std::vector<double>& diag, double total,
                               const std::vector<std::int64_t>& rows) {
  const bool all = rows.empty();
  const std::int64_t k =
      all ? static_cast<std::int64_t>(diag.size()) : static_cast<std::int64_t>(rows.size());
  double d = 0.0;
  for (std::int64_t i = 0; i < k; ++i) {
    // Sums in the order of rows, as block_means does, so both layouts add the same values in the
    // same order.
    d += diag[static_cast<std::size_t>(all ? i : rows[static_cast<std::size_t>(i)])];
  }
  return means_from_sums(d, total, k);
}

BlockMeans block_means(const Matrix& m, const std::vector<std::int64_t>& rows) {
  const bool all = rows.empty();
  const std::int64_t k = all ? m.rows() : static_cast<std::int64_t>(rows.size());
  auto at = [&](std::int64_t r) { return all ? r : rows[static_cast<std::size_t>(r)]; };
  double diag = 0.0, total = 0.0;
  for (std::int64_t i = 0; i < k; ++i) diag += m(at(i), at(i));
  // The whole k x k block, the diagonal included, column by column.
  for (std::int64_t c = 0; c < k; ++c) {
    const std::int64_t col = at(c);
    for (std::int64_t r = 0; r < k; ++r) total += m(at(r), col);
  }
  return means_from_sums(diag, total, k);
}

Regression regression_of(const BlockMeans& g, const BlockMeans& a) {
  Regression r;
  r.g = g;
  r.a = a;
  // E.g. A means {1.0, 0.1}, G means {1.2, 0.2}: breg = 0.9 and aint = 1.0 - 1.08 = -0.08, which
  // maps G's mean diagonal to 1.0 and its mean off-diagonal to 0.1.
  r.breg = (r.a.diag - r.a.offdiag) / (r.g.diag - r.g.offdiag);
  r.aint = r.a.diag - r.g.diag * r.breg;
  return r;
}

Regression regress_on_a(const Matrix& g, const Matrix& a11, const std::vector<std::int64_t>& rows) {
  return regression_of(block_means(g, rows), block_means(a11, rows));
}

std::int64_t count_negatives(const Matrix& g) {
  std::int64_t count = 0;
  const double* v = g.data();
  const std::int64_t size = g.rows() * g.cols();
  // Counts both triangles; the comparison adds 1 or 0.
  for (std::int64_t k = 0; k < size; ++k) count += v[k] < 0.0;
  return count;
}

GStats g_stats(const Matrix& g, const AdjustSettings& a, const std::vector<std::int64_t>& rows) {
  GStats st;
  st.negatives = count_negatives(g);
  st.diag.resize(static_cast<std::size_t>(g.rows()));
  for (std::int64_t i = 0; i < g.rows(); ++i) st.diag[static_cast<std::size_t>(i)] = g(i, i);
  if (a.agscale != AgScale::None) st.means = block_means(g, rows);
  return st;
}

GStats g_stats_from_m(const GenotypeStore& store, const MarkerScaling& ms, const AdjustSettings& a,
                      const std::vector<std::int64_t>& rows) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  GStats st;
  st.diag.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0 || nloci == 0) return st;
  const bool all = rows.empty();
  // Column j of M contributes (sum over the regression rows of M(r, j))^2 to this total.
  double total = 0.0;  // sum of the elements of the regression block: |column sums|^2
  const std::int32_t b = std::min(product_block_columns(n), nloci);
  std::vector<double> block =
      allocate("xmk", [&] { return std::vector<double>(static_cast<std::size_t>(n * b)); });
  for (std::int32_t j0 = 0; j0 < nloci; j0 += b) {
    const std::int32_t width = std::min(b, nloci - j0);
    fill_m_block(store, ms, j0, width, block.data());
    for (std::int32_t jj = 0; jj < width; ++jj) {
      const double* col = block.data() + static_cast<std::int64_t>(jj) * n;
      double sum = 0.0;
      // The diagonal of M M' is the sum of each row's squares, taken over every animal whatever
      // the regression rows.
      for (std::int64_t i = 0; i < n; ++i) st.diag[static_cast<std::size_t>(i)] += col[i] * col[i];
      if (all) {
        for (std::int64_t i = 0; i < n; ++i) sum += col[i];
      } else {
        for (const std::int64_t r : rows) sum += col[r];
      }
      total += sum * sum;
    }
  }
  if (a.agscale != AgScale::None) st.means = means_from_diagonal(st.diag, total, rows);
  return st;
}

AStats a_stats(const Matrix& a11, const AdjustSettings& a, const std::vector<std::int64_t>& rows) {
  AStats as;
  as.nrows = regression_count(a.agscale, rows, a11.rows());
  // With fewer than 2 rows the means stay zero; plan_adjustments then throws before using them.
  if (a.agscale != AgScale::None && as.nrows >= 2) as.means = block_means(a11, rows);
  if (a.blend) {
    as.diag.resize(static_cast<std::size_t>(a11.rows()));
    for (std::int64_t i = 0; i < a11.rows(); ++i) as.diag[static_cast<std::size_t>(i)] = a11(i, i);
  }
  return as;
}

AdjustPlan plan_adjustments(const AdjustSettings& a, const GStats& stats,
                            const PedigreeBlocks* ped) {
  // With no pedigree the AStats pointer is null, which is only valid when neither the regression
  // nor the blend is asked for, since both dereference it.
  if (ped == nullptr) return plan_adjustments(a, stats, static_cast<const AStats*>(nullptr));
  const AStats as = a_stats(ped->a11, a, regression_rows(a.agscale, ped->base_rows));
  return plan_adjustments(a, stats, &as);
}

AdjustPlan plan_adjustments(const AdjustSettings& a, const GStats& stats, const AStats* astats) {
  AdjustPlan p;
  p.steps = a;
  const auto n = static_cast<std::int64_t>(stats.diag.size());
  if (a.agscale != AgScale::None) {
    const bool base = a.agscale == AgScale::BasePopulation;
    const std::int64_t m = astats->nrows;
    const std::string block = base ? "base-population block" : "block of the used animals";
    const std::string what =
        "G cannot be scaled to A (\"$AGSCALE\" " + agscale_label(a.agscale) + "): ";
    // Checked first, as means_from_sums divides by k(k - 1).
    if (m < 2) {
      throw Error(ErrorKind::Degenerate, what + "the " + block + " holds " + std::to_string(m) +
                                             " animal(s); at least 2 are needed");
    }
    p.regression = regression_of(stats.means, astats->means);
    const Regression& r = p.regression;
    // Equal means leave a zero denominator; the isfinite tests also catch NaN or infinite means.
    if (r.g.diag == r.g.offdiag || !std::isfinite(r.breg) || !std::isfinite(r.aint)) {
      throw Error(ErrorKind::Degenerate,
                  what + "the mean diagonal of G's " + block +
                      " equals its mean off-diagonal, so the regression has no slope");
    }
  }
  double diag = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double aii = a.blend ? astats->diag[static_cast<std::size_t>(i)] : 0.0;
    diag += adjusted(p, stats.diag[static_cast<std::size_t>(i)], aii, true);
  }
  // The mean over all n rows, not just the regression rows; n = 0 gives NaN, which check_rescaling
  // rejects when rescaling.
  p.mdiag = diag / static_cast<double>(n);
  // E.g. diag_one 1 and mdiag 1.25 give a factor of 0.8.
  if (a.rescale) p.factor = a.diag_one / p.mdiag;
  return p;
}

void check_rescaling(const AdjustPlan& plan) {
  if (plan.steps.rescale && (plan.mdiag == 0.0 || !std::isfinite(plan.mdiag))) {
    throw Error(ErrorKind::Degenerate,
                "G cannot be rescaled to a mean diagonal of " + format_real(plan.steps.diag_one) +
                    " (\"$DIAG_ONE\"): its mean diagonal is " + format_real(plan.mdiag));
  }
}

void apply_adjustments(const AdjustPlan& plan, double* block, std::int64_t ld, std::int64_t row0,
                       std::int64_t nrows, std::int64_t n, const PedigreeBlocks* ped) {
  const AdjustSettings& s = plan.steps;
  // With no step asked for, the block is left untouched.
  if (s.agscale == AgScale::None && !s.blend && !s.add_diag && !s.add_all && !s.rescale) return;
  for (std::int64_t j = 0; j < n; ++j) {
    double* col = block + j * ld;
    for (std::int64_t i = 0; i < nrows; ++i) {
      const std::int64_t r = row0 + i;
      // r == j picks G's own diagonal; the blend reads A11 at the same whole-matrix position.
      double v = adjusted(plan, col[i], s.blend ? ped->a11(r, j) : 0.0, r == j);
      if (s.rescale) v *= plan.factor;
      col[i] = v;
    }
  }
}

void apply_adjustments_tile(const AdjustPlan& plan, double* tile, std::int64_t ld,
                            std::int64_t row0, std::int64_t nrows, std::int64_t col0,
                            std::int64_t ncols, const double* a11, std::int64_t a_ld) {
  const AdjustSettings& s = plan.steps;
  if (s.agscale == AgScale::None && !s.blend && !s.add_diag && !s.add_all && !s.rescale) return;
  for (std::int64_t jj = 0; jj < ncols; ++jj) {
    double* col = tile + jj * ld;
    const double* acol = s.blend ? a11 + jj * a_ld : nullptr;
    for (std::int64_t i = 0; i < nrows; ++i) {
      // The diagonal test uses whole-matrix indices; acol is column jj of the matching A11 tile.
      double v = adjusted(plan, col[i], s.blend ? acol[i] : 0.0, row0 + i == col0 + jj);
      if (s.rescale) v *= plan.factor;
      col[i] = v;
    }
  }
}

}  // namespace gm
