/*
 * Factorises G in place by Cholesky and checks that it is positive definite and not singular to
 * working precision. From the factor it gives the log-determinant and, when asked, the inverse
 * with its files. Either failure throws a Degenerate error naming the animal or the eigenvalue
 * figures, so nothing is written after it.
 */
#include "app/inverse_phase.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "linalg/cholesky.hpp"
#include "output/finite_values.hpp"
#include "output/output_plan.hpp"
#include "textio/cpu_clock.hpp"
#include "textio/error.hpp"
#include "textio/padded.hpp"
#include "textio/progress.hpp"

namespace gm {

void not_positive_definite(const std::vector<std::int64_t>& idnum, int k) {
  // The status is a 1-based position, as LAPACK reports it: status 3 names idnum[2], the third
  // animal.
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
  // An eigenvalue bound at or above the limit passes; below it, the figures of the test go into
  // the message.
  const double limit = singular_limit(n, mean_diagonal);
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

[[noreturn]] void not_positive_definite(const RunState& st, int k) {
  gm::not_positive_definite(st.idnum, k);
}

// A LAPACK call under a progress line (on a terminal), cleared before the log goes on.
template <class F>
int with_progress(const char* what, F&& call) {
  // The progress line lives until the call returns, so it is taken down before the caller writes
  // to the log.
  Progress progress(what, 1.0);
  progress.show();
  return call();
}

}  // namespace

void invert_g(RunState& st, Console& console) {
  const RunPlan& p = st.plan;
  if (p.factorise) {
    const double start = cpu_seconds();
    // The mean diagonal is taken before factorising, because the factor overwrites G in its own
    // store.
    const double mean_diag = mean_diagonal(st.gmatrix);
    const int status =
        with_progress("factorising G (Cholesky)", [&] { return cholesky_factor(st.gmatrix); });
    if (status != 0) {
      console.empty();
      console.line(Record().text("DPOTRF information for G-matrix = ").i32(status));
      not_positive_definite(st, status);
    }
    // The eigenvalue bound is taken from the factor now held in the store.
    check_singular(smallest_eigenvalue_bound(st.gmatrix), st.gmatrix.rows(), mean_diag);
    if (p.ldet_needed) st.ldet = log_determinant_from_factor(st.gmatrix);
    if (p.logdet) {
      st.logdet = *st.ldet;
      console.empty();
      console.line(Record().text(padded("log determinant of Gmatrix", 46)).real(st.logdet));
    }
    // The log-determinant is written whenever it was computed, even when it is not printed.
    if (st.ldet) write_outputs(st.outputs, {.kind = MatrixKind::LogDet, .ldet = st.ldet});
    if (p.invert) {
      const int inv_status =
          with_progress("inverting G", [&] { return cholesky_inverse(st.gmatrix); });
      if (inv_status != 0) {
        console.empty();
        console.line(Record().text("DPOTRI information for Gmatrix").i32(inv_status));
        not_positive_definite(st, inv_status);
      }
      // Only the upper triangle carries the inverse after the call, so it is copied into the lower
      // before the files are written.
      fill_lower_from_upper(st.gmatrix);
      // The reported time runs from before the factorisation, so it covers the factor, the checks
      // and the inverse.
      console.timing("Time used for calculate inv_G matrix", cpu_seconds() - start);
      write_outputs(st.outputs, {.kind = MatrixKind::GInverse,
                                 .dense = &st.gmatrix,
                                 .ids = &st.idnum,
                                 .logdet = st.logdet,
                                 .ldet = st.ldet});
    }
  }
}

}  // namespace gm
