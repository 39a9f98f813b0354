/*
 * Adjusts G in place in a fixed order: a regression scaling to A11 over all used animals or the
 * base rows, a blend toward A11, an addition to the diagonal, an addition to every element, the
 * summary lines, then a rescaling to a target mean diagonal. The negative count is taken before
 * any change and the mean diagonal after the additions, so the summary reports each at that point.
 * The scaling and blending steps read ped->a11 or ped->base_rows, so ped must be non-null when
 * either is switched on.
 */
#include "relmat/adjust_g.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "textio/cpu_clock.hpp"
#include "textio/error.hpp"
#include "textio/padded.hpp"

namespace gm {

namespace {

// Prints the four block means and the two factors, each label padded to 46 columns, between blank
// lines.
void print_regression(const Regression& r, Console& console) {
  auto stat = [&](std::string_view label, double v) {
    console.line(Record().text(padded(label, 46)).real(v));
  };
  console.empty();
  stat("mean diagonals of G matrix", r.g.diag);
  stat("mean diagonals of A matrix", r.a.diag);
  stat("mean off-diagonals of G matrix", r.g.offdiag);
  stat("mean off-diagonals of A matrix", r.a.offdiag);
  stat("Adjust factor b (regression)", r.breg);
  stat("Adjust factor a (intercept)", r.aint);
  console.empty();
}

void print_summary(const Settings& s, const RunSummary& sum, std::int64_t negatives, double mdiag,
                   Console& console) {
  auto i32 = [&](std::string_view label, std::int64_t v) {
    console.line(Record().text(padded(label, 60)).i32(static_cast<std::int32_t>(v)));
  };
  console.empty();
  i32("number of animal in pedigree file", sum.npdg);
  i32("number of loci in total", sum.nloci0);
  i32("number of loci used", sum.nloci);
  i32("number of animals with genotype", sum.nanimals0);
  i32("number of animals with genotype being used", sum.nanimals);
  // Settings freqmethod 10 and 11 each add one more count line, for the base animals and for the
  // markers of the frequency file.
  if (s.freqmethod == 10) {
    console.line(Record()
                     .text(padded("number of animals with genotype as base population", 60))
                     .i64(sum.nbase));
  }
  if (s.freqmethod == 11) {
    console.line(Record()
                     .text(padded("number of markers in user-provided allele freq file", 60))
                     .i64(sum.mbase));
  }
  console.line(Record().text(padded("Sum of 2pq", 60)).real(sum.sum2pq));
  // A 32-bit count, as every count of the summary; only a G of more than 2^31 negative elements
  // (over 65,000 animals) needs the 64-bit layout.
  if (negatives <= std::numeric_limits<std::int32_t>::max()) {
    i32("number of negative valus in Gmatrix", negatives);
  } else {
    console.line(Record().text(padded("number of negative valus in Gmatrix", 60)).i64(negatives));
  }
  console.line(Record().text(padded("Mean of diagonals", 60)).real(mdiag));
}

}  // namespace

BlockMeans block_means(const Matrix& m, const std::vector<std::int64_t>& rows) {
  const bool all = rows.empty();
  const std::int64_t k = all ? m.rows() : static_cast<std::int64_t>(rows.size());
  auto at = [&](std::int64_t r) { return all ? r : rows[static_cast<std::size_t>(r)]; };
  double diag = 0.0, total = 0.0;
  for (std::int64_t i = 0; i < k; ++i) diag += m(at(i), at(i));
  for (std::int64_t c = 0; c < k; ++c) {
    const std::int64_t col = at(c);
    for (std::int64_t r = 0; r < k; ++r) total += m(at(r), col);
  }
  const double kd = static_cast<double>(k);
  return {diag / kd, (total - diag) / (kd * (kd - 1.0))};
}

Regression regress_on_a(const Matrix& g, const Matrix& a11, const std::vector<std::int64_t>& rows) {
  Regression r;
  r.g = block_means(g, rows);
  r.a = block_means(a11, rows);
  // Matches both the diagonal-minus-off-diagonal gap and the mean diagonal of A. With G means 1.1
  // and 0.1 and A means 1.0 and 0.0, breg = 1.0 / 1.0 = 1 and aint = 1.0 - 1.1 = -0.1, mapping G's
  // means onto 1.0 and 0.0.
  r.breg = (r.a.diag - r.a.offdiag) / (r.g.diag - r.g.offdiag);
  r.aint = r.a.diag - r.g.diag * r.breg;
  return r;
}

std::int64_t count_negatives(const Matrix& g) {
  std::int64_t count = 0;
  const double* v = g.data();
  const std::int64_t size = g.rows() * g.cols();
  // Runs over all n x n elements, so a negative off-diagonal value is counted in both triangles.
  for (std::int64_t k = 0; k < size; ++k) count += v[k] < 0.0;
  return count;
}

void adjust_g(Matrix& g, const Settings& s, const PedigreeBlocks* ped, const RunSummary& summary,
              Console& console) {
  // Counted before any adjustment, so the summary reports the negatives of G as built.
  const std::int64_t negatives = count_negatives(g);
  const double start = cpu_seconds();
  const std::int64_t n = g.rows();
  double* v = g.data();
  const std::int64_t size = n * n;

  if (s.agscale >= 1) {
    const std::vector<std::int64_t> none;
    // An empty row list makes block_means take every row of G.
    const std::vector<std::int64_t>& rows = s.agscale == 2 ? ped->base_rows : none;
    const std::int64_t m = s.agscale == 2 ? static_cast<std::int64_t>(rows.size()) : n;
    const std::string block =
        s.agscale == 2 ? "base-population block" : "block of the used animals";
    // Fewer than 2 animals leave no off-diagonal pair to average, so the run stops here.
    if (m < 2) {
      throw Error(ErrorKind::Degenerate,
                  "G cannot be scaled to A (\"$AGSCALE\" " + std::to_string(s.agscale) + "): the " +
                      block + " holds " + std::to_string(m) + " animal(s); at least 2 are needed");
    }
    const Regression r = regress_on_a(g, ped->a11, rows);
    // Equal means make the slope's denominator 0; the finiteness tests also catch means that are
    // NaN or infinite.
    if (r.g.diag == r.g.offdiag || !std::isfinite(r.breg) || !std::isfinite(r.aint)) {
      throw Error(ErrorKind::Degenerate,
                  "G cannot be scaled to A (\"$AGSCALE\" " + std::to_string(s.agscale) +
                      "): the mean diagonal of G's " + block +
                      " equals its mean off-diagonal, so the regression has no slope");
    }
    // Every element, the diagonal included, takes the same linear map.
    for (std::int64_t k = 0; k < size; ++k) v[k] = r.aint + r.breg * v[k];
    print_regression(r, console);
  }
  if (s.p_amatrix > kSingle1em6) {
    const double* a = ped->a11.data();
    // Moves each element the share p_amatrix of the way toward A11: p_amatrix 0.2 with G 1.0 and A
    // 0.5 gives 0.9.
    for (std::int64_t k = 0; k < size; ++k) v[k] = v[k] + s.p_amatrix * (a[k] - v[k]);
  }
  if (s.diag_add > kSingle1em6) {
    for (std::int64_t i = 0; i < n; ++i) g(i, i) += s.diag_add;
  }
  if (s.g_add > kSingle1em6) {
    for (std::int64_t k = 0; k < size; ++k) v[k] += s.g_add;
  }
  double diag = 0.0;
  for (std::int64_t i = 0; i < n; ++i) diag += g(i, i);
  // This mean includes both additions above; with n 0 it is NaN, and the rescaling below then
  // throws.
  const double mdiag = diag / static_cast<double>(n);
  print_summary(s, summary, negatives, mdiag, console);

  if (s.diag_one > 0.0) {
    if (mdiag == 0.0 || !std::isfinite(mdiag)) {
      throw Error(ErrorKind::Degenerate,
                  "G cannot be rescaled to a mean diagonal of " + format_real(s.diag_one) +
                      " (\"$DIAG_ONE\"): its mean diagonal is " + format_real(mdiag));
    }
    // The factor maps the mean diagonal onto diag_one: a mean of 1.25 and a target of 1.0 give
    // 0.8, applied to every element.
    const double factor = s.diag_one / mdiag;
    for (std::int64_t k = 0; k < size; ++k) v[k] *= factor;
    console.empty();
    console.line(Record().text("G-matrix is rescaled so as mean of diagnonals=").real(s.diag_one));
  }
  console.timing("Time used for adjust G matrix", cpu_seconds() - start);
  console.blank();
  console.line(" G-matrix has been built successfully");
}

}  // namespace gm
