/*
 * Checks G as the product makes it and reports on the console: the diagonal's mean and SD and its
 * outliers, pairs whose G correlation marks possible duplicates, the first two eigenpairs, and
 * optionally a comparison with A22. The checks need the whole G in one process. The results are
 * moved into st.qc.g for the report. Each list on the log is cut at kLoggedLines lines.
 */
#include <algorithm>
#include <cmath>

#include "app/phases/qc_phase.hpp"
#include "qc/g_checks.hpp"
#include "qc/qc_log_text.hpp"
#include "support/cpu_clock.hpp"
#include "support/error.hpp"
#include "support/padded.hpp"

namespace gm {

namespace {

// Lines of each list on the log at most; the report shows them all.
constexpr std::size_t kLoggedLines = 50;

// Labels are padded to fixed widths so the values line up in one column.
void stat_line(Console& console, const std::string& label, double v) {
  console.line(Record().text(padded(label, 46)).real(v));
}

void count_line(Console& console, const std::string& label, std::int64_t v) {
  console.line(Record().text(padded(label, 60)).i64(v));
}

void more_line(Console& console, std::size_t shown, std::size_t all, const char* what) {
  // For example, 50 shown of 73 prints "... and 23 more animals above the limit".
  if (shown < all) {
    console.line("  ... and " + std::to_string(all - shown) + " more " + what + " above the limit");
  }
}

void print_a22(const GA22Comparison& c, Console& console) {
  console.empty();
  console.line("G against A22 (the pedigree relationships of the genotyped animals)");
  stat_line(console, "mean diagonal of G", c.g_mean_diag);
  stat_line(console, "mean diagonal of A22", c.a_mean_diag);
  stat_line(console, "mean off-diagonal of G", c.g_mean_off);
  stat_line(console, "mean off-diagonal of A22", c.a_mean_off);
  auto regression = [&](const char* over, double slope, double intercept) {
    // A NaN slope means A22 is constant over those elements, so no slope or intercept is printed.
    if (std::isnan(slope)) {
      console.line(std::string("A22 does not vary over the ") + over +
                   ": no regression of G on A22 over them");
      return;
    }
    stat_line(console, std::string("regression of G on A22, ") + over + ": slope", slope);
    stat_line(console, std::string("regression of G on A22, ") + over + ": intercept", intercept);
  };
  regression("off-diagonals", c.slope_off, c.intercept_off);
  regression("diagonals", c.slope_diag, c.intercept_diag);
  const std::string related = "A22 >= " + short_number(kRelatedA22);
  count_line(console, "off-diagonal pairs with " + related, c.related_pairs);
  // There are three outcomes: no related pairs, pairs over which G or A22 is constant, or a
  // computed correlation.
  if (c.related_pairs == 0) {
    console.line("No pair of animals has " + related +
                 ": the correlation of G and A22 over related pairs is not computed");
  } else if (!c.correlation) {
    console.line("G or A22 does not vary over the pairs with " + related +
                 ": their correlation is not computed");
  } else {
    stat_line(console, "correlation of G and A22 over these pairs", *c.correlation);
  }
}

}  // namespace

void g_check_phase(RunState& st, GLayout& layout, Console& console) {
  const double start = cpu_seconds();
  const Matrix* g = layout.whole(Held::G);
  // The layout returns null when it does not hold G whole, and the checks stop with a settings
  // error.
  if (g == nullptr) {
    throw Error(ErrorKind::Settings, "the checks of G need the whole G in one process");
  }
  const QcPlan& q = st.plan.qc;
  const Matrix* a22 = q.a22_compare ? layout.whole(Held::A11) : nullptr;
  // A22 is compared only when asked for and when A11 is held whole with as many rows as G;
  // otherwise the comparison is silently left out.
  if (a22 != nullptr && a22->rows() != g->rows()) a22 = nullptr;
  GCheckStats gs = g_checks(*g, a22, {.max_gcorr = q.max_gcorr, .gdiag_sd = q.gdiag_sd},
                            typed_shares(st.store, st.mscale));
  const Eigenpairs pcs = top_eigenpairs(*g);
  // Fewer than two eigenpairs may come back, so each is copied only when present.
  if (pcs.values.size() >= 1) {
    gs.eigen1 = pcs.values[0];
    gs.pc1 = pcs.vectors[0];
  }
  if (pcs.values.size() >= 2) {
    gs.eigen2 = pcs.values[1];
    gs.pc2 = pcs.vectors[1];
  }

  auto name = [&](std::int64_t row) {
    const auto r = static_cast<std::size_t>(row);
    // An animal whose row lies beyond the ID lists shows as "?" with number 0.
    return animal_text(r < st.idori.size() ? st.idori[r] : std::string("?"),
                       r < st.idnum.size() ? st.idnum[r] : 0);
  };
  console.empty();
  console.line("Checks of G as the product makes it (before any adjustment)");
  stat_line(console, "mean diagonal of G", gs.mean_diag);
  stat_line(console, "SD of the diagonal of G", gs.sd_diag);
  count_line(console,
             "animals with a diagonal more than " + short_number(q.gdiag_sd) + " SDs from the mean",
             static_cast<std::int64_t>(gs.outliers.size()));
  const std::size_t nout = std::min(kLoggedLines, gs.outliers.size());
  for (std::size_t k = 0; k < nout; ++k) {
    const DiagonalOutlier& o = gs.outliers[k];
    console.line("  " + name(o.row) + ": diagonal " + short_number(o.diagonal) + ", " +
                 short_number(o.sds) + " SDs from the mean");
  }
  more_line(console, nout, gs.outliers.size(), "animals");
  count_line(console,
             "pairs with G_ij / sqrt(G_ii G_jj) over common markers above " +
                 short_number(q.max_gcorr) + " (possible duplicates)",
             static_cast<std::int64_t>(gs.duplicates.size()));
  const std::size_t ndup = std::min(kLoggedLines, gs.duplicates.size());
  for (std::size_t k = 0; k < ndup; ++k) {
    const DuplicatePair& d = gs.duplicates[k];
    console.line("  " + name(d.row1) + " and " + name(d.row2) + ": G " + short_number(d.g) +
                 ", correlation " + short_number(d.correlation));
  }
  more_line(console, ndup, gs.duplicates.size(), "pairs");
  // When the iterations do not converge, a note gives the number of products used, and the loop
  // below still prints any eigenvalues returned.
  if (!pcs.converged) {
    console.line(
        "The first two principal components of G are not computed: the Lanczos "
        "iterations did not converge in " +
        std::to_string(pcs.products) + " products of G with a vector");
  }
  for (std::size_t k = 0; k < pcs.values.size(); ++k) {
    const std::string pc = "principal component " + std::to_string(k + 1) + " of G: ";
    stat_line(console, pc + "eigenvalue", pcs.values[k]);
    // The share of the trace is skipped when the trace is zero, which avoids a division by zero.
    if (gs.trace != 0.0) stat_line(console, pc + "share of the trace", pcs.values[k] / gs.trace);
  }
  if (gs.a22) print_a22(*gs.a22, console);
  // gs is moved out once printing is done, and is not used after this line.
  st.qc.g = std::move(gs);
  console.timing("Time used for the checks of G", cpu_seconds() - start);
}

}  // namespace gm
