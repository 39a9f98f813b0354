/*
 * Cholesky-factorises G in its own store, checks the factor, and when the plan asks, takes the
 * log-determinant and turns the same store into the inverse of G. inverse_phase keeps a fixed
 * order. The mean diagonal is read before the factorisation overwrites G. Then come the
 * factorisation, the singularity check against singular_limit, and the log-determinant from the
 * factor. Last, the inversion, which writes the inverse into Held::G for layout.write. A nonzero
 * status from the factorisation or the inversion becomes not_positive_definite, naming the animal
 * at that row. The log-determinant file is written by the writing process alone.
 */
#include "app/phases/inverse_phase.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "linalg/cholesky.hpp"
#include "output/finite_values.hpp"
#include "output/output_plan.hpp"
#include "support/cpu_clock.hpp"
#include "support/error.hpp"
#include "support/padded.hpp"
#include "support/progress.hpp"

namespace gm {

// k counts from 1, as the LAPACK info status does, so status 3 names idnum[2], the third animal.
void not_positive_definite(const std::vector<std::int64_t>& idnum, int k) {
  const std::int64_t id = idnum[static_cast<std::size_t>(k - 1)];
  throw Error(
      ErrorKind::Degenerate,
      "G is not positive definite: the factorisation fails at animal " + std::to_string(k) +
          " (ID " + std::to_string(id) +
          "); no inverse or log-determinant is written. Add to the diagonal (\"$DIAG_ADD\") "
          "or blend in A (\"$PROP_A_to_G\"), and look for duplicated animals");
}

void check_singular(double eigenvalue, std::int64_t n, double mean_diagonal) {
  // A diagonal beyond the range of doubles leaves nothing to judge: the settings are at fault.
  if (!std::isfinite(mean_diagonal))
    non_finite_values(MatrixKind::G, {-1, -1, mean_diagonal}, nullptr);
  const double limit = singular_limit(n, mean_diagonal);
  // Only a bound below the limit stops the run; one equal to it passes.
  if (eigenvalue >= limit) return;
  char figures[256];
  std::snprintf(figures, sizeof figures,
                "its smallest eigenvalue is at most %.2E, below %.2E, which rounding errors "
                "alone can give a singular G of %lld animals with a mean diagonal of %.4G",
                eigenvalue, limit, static_cast<long long>(n), mean_diagonal);
  throw Error(ErrorKind::Degenerate,
              std::string("G is singular to working precision: ") + figures +
                  "; no inverse or log-determinant is written. Add to the diagonal "
                  "(\"$DIAG_ADD\") or blend in A (\"$PROP_A_to_G\"), and look for duplicated "
                  "animals");
}

namespace {

// A factorisation or inverse under a progress line (on a terminal), cleared before the log goes on.
template <class F>
int with_progress(const char* what, F&& call) {
  Progress progress(what, 1.0);
  progress.show();
  return call();
}

}  // namespace

void inverse_phase(RunState& st, GLayout& layout, Console& console) {
  const RunPlan& p = st.plan;
  if (!p.factorise) return;
  const double start = cpu_seconds();
  WholeMatrixOps& ops = whole_ops(layout);
  // Read now: once the factorisation runs, the store holds the factor, not G.
  const double mean_diag = ops.mean_diagonal(Held::G);
  const int status = with_progress("factorising G (Cholesky)", [&] { return ops.factor(Held::G); });
  if (status != 0) {
    console.empty();
    console.line(Record().text("DPOTRF information for G-matrix = ").i32(status));
    not_positive_definite(st.idnum, status);
  }
  check_singular(ops.eigenvalue_bound(Held::G), static_cast<std::int64_t>(st.idnum.size()),
                 mean_diag);
  // p.logdet dereferences st.ldet, so it relies on ldet_needed being set whenever logdet is.
  if (p.ldet_needed) st.ldet = ops.log_determinant(Held::G);
  if (p.logdet) {
    st.logdet = *st.ldet;
    console.empty();
    console.line(Record().text(padded("log determinant of Gmatrix", 46)).real(st.logdet));
  }
  if (st.ldet) {
    layout.on_writer(
        [&] { write_outputs(st.outputs, {.kind = MatrixKind::LogDet, .ldet = st.ldet}); });
  }
  // Without an inverse, the store is left holding the Cholesky factor.
  if (!p.invert) return;
  const int inv_status = with_progress("inverting G", [&] { return ops.invert(Held::G); });
  if (inv_status != 0) {
    console.empty();
    console.line(Record().text("DPOTRI information for Gmatrix").i32(inv_status));
    not_positive_definite(st.idnum, inv_status);
  }
  // The span starts before the factorisation, so it times the factorisation, the checks and the
  // inversion together.
  console.timing("Time used for calculate inv_G matrix", cpu_seconds() - start);
  layout.write(st.outputs,
               {.kind = MatrixKind::GInverse,
                .ids = &st.idnum,
                .names = row_names(st),
                .logdet = st.logdet,
                .ldet = st.ldet},
               Held::G);
}

}  // namespace gm
