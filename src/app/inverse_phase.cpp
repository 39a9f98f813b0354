#include "app/inverse_phase.hpp"

#include <string>

#include "linalg/cholesky.hpp"
#include "output/output_plan.hpp"
#include "textio/cpu_clock.hpp"
#include "textio/error.hpp"
#include "textio/padded.hpp"

namespace gm {

void not_positive_definite(const std::vector<std::int64_t>& idnum, int k) {
  const std::int64_t id = idnum[static_cast<std::size_t>(k - 1)];
  throw Error(
      ErrorKind::Degenerate,
      "G is not positive definite: the factorisation fails at animal " + std::to_string(k) +
          " (ID " + std::to_string(id) +
          "); no inverse or log-determinant is written. Add to the diagonal (\"$DIAG_ADD\") "
          "or blend in A (\"$PROP_A_to_G\"), and look for duplicated animals");
}

namespace {

[[noreturn]] void not_positive_definite(const RunState& st, int k) {
  gm::not_positive_definite(st.idnum, k);
}

}  // namespace

void invert_g(RunState& st, Console& console) {
  const RunPlan& p = st.plan;
  if (p.factorise) {
    const double start = cpu_seconds();
    const int status = cholesky_factor(st.gmatrix);
    if (status != 0) {
      console.empty();
      console.line(Record().text("DPOTRF information for G-matrix = ").i32(status));
      not_positive_definite(st, status);
    }
    if (p.logdet) {
      st.logdet = log_determinant_from_factor(st.gmatrix);
      console.empty();
      console.line(Record().text(padded("log determinant of Gmatrix", 46)).real(st.logdet));
    }
    if (p.invert) {
      const int inv_status = cholesky_inverse(st.gmatrix);
      if (inv_status != 0) {
        console.empty();
        console.line(Record().text("DPOTRI information for Gmatrix").i32(inv_status));
        not_positive_definite(st, inv_status);
      }
      fill_lower_from_upper(st.gmatrix);
      console.timing("Time used for calculate inv_G matrix", cpu_seconds() - start);
      write_outputs(st.outputs, {.kind = MatrixKind::GInverse,
                                 .dense = &st.gmatrix,
                                 .ids = &st.idnum,
                                 .logdet = st.logdet});
    }
  }
}

}  // namespace gm
