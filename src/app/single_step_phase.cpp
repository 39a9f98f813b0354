/*
 * Inverts A22, the pedigree block of the genotyped animals, in place in st.blocks.a11. It takes
 * the Cholesky factor, reads the log-determinant from it, inverts from the factor and copies the
 * upper triangle to the lower. A failed factorisation ends the run with an error that names a pair
 * of animals with identical rows, if it finds one. The inverse is written, and on request it is
 * turned in place into tau G-inverse minus omega A22-inverse and written again.
 */
#include "app/single_step_phase.hpp"

#include <string>

#include "linalg/cholesky.hpp"
#include "textio/cpu_clock.hpp"
#include "textio/error.hpp"

namespace gm {

namespace {

// Two rows of A22 that are equal off their diagonals, read from the strict lower triangle, which
// the factorisation of the upper one leaves as it was: the usual cause of a singular A22.
bool identical_rows(const Matrix& a, std::int64_t j, std::int64_t k) {
  // orig reads element (r, c) from below the diagonal whichever order it is asked in, so orig(0,
  // 2) gives a(2, 0).
  auto orig = [&](std::int64_t r, std::int64_t c) { return r > c ? a(r, c) : a(c, r); };
  for (std::int64_t m = 0; m < a.rows(); ++m) {
    // m skips j and k, so the diagonal and the pair's shared entry are never compared. With only
    // two rows, any pair counts as identical.
    if (m != j && m != k && orig(k, m) != orig(j, m)) return false;
  }
  return true;
}

[[noreturn]] void singular_a22(const RunState& st, const Matrix& a, int status) {
  // status counts from 1, so k is the 0-based row where the factorisation stopped. Only the rows
  // before k are searched for a twin.
  const std::int64_t k = status - 1;
  const auto id = [&](std::int64_t r) { return std::to_string(st.idnum[static_cast<std::size_t>(r)]); };
  for (std::int64_t j = 0; j < k; ++j) {
    if (identical_rows(a, j, k)) {
      throw Error(ErrorKind::Degenerate,
                  "A22, the pedigree block of the genotyped animals, is singular: animals " +
                      id(j) + " and " + id(k) +
                      " have the same relationships to all others (clones, or one animal under "
                      "two IDs); keep one of them, or give the pedigree that tells them apart");
    }
  }
  throw Error(ErrorKind::Degenerate,
              "A22, the pedigree block of the genotyped animals, is not positive definite: the "
              "factorisation fails at animal " +
                  std::to_string(status) + " (ID " + id(k) + ")");
}

}  // namespace

void single_step_phase(RunState& st, Console& console) {
  const double start = cpu_seconds();
  Matrix& a22 = st.blocks.a11;
  const int status = cholesky_factor(a22);
  if (status != 0) singular_a22(st, a22, status);
  // This must be read before cholesky_inverse overwrites the factor.
  const double ldet = log_determinant_from_factor(a22);
  if (cholesky_inverse(a22) != 0) singular_a22(st, a22, status);
  fill_lower_from_upper(a22);
  console.timing("Time used for inverse of A22", cpu_seconds() - start);
  write_outputs(st.outputs, {.kind = MatrixKind::A22Inverse,
                             .dense = &a22,
                             .ids = &st.idnum,
                             .logdet = ldet,
                             .idori = &st.idori,
                             .ldet = ldet});
  if (!st.plan.out.gima22i) return;
  // tau * G-inverse - omega * A22-inverse, in A22's store.
  const double tau = st.plan.tau, omega = st.plan.omega;
  double* v = a22.data();
  const double* gi = st.gmatrix.data();
  // The update runs element by element over the full square, so gmatrix must have A22's shape and
  // layout, with both triangles filled. For example, tau 1, omega 1, a G-inverse entry of 2.0 and
  // an A22-inverse entry of 0.5 give 1.5.
  const std::int64_t size = a22.rows() * a22.cols();
  for (std::int64_t k = 0; k < size; ++k) v[k] = tau * gi[k] - omega * v[k];
  write_outputs(st.outputs, {.kind = MatrixKind::GiMinusA22i,
                             .dense = &a22,
                             .ids = &st.idnum,
                             .logdet = st.logdet,
                             .idori = &st.idori});
}

}  // namespace gm
