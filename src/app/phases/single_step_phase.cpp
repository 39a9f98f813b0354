#include "app/phases/single_step_phase.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "support/cpu_clock.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// Two rows of A22 that are equal off their diagonals: the usual cause of a singular A22.
bool identical_rows(const std::vector<double>& j_row, const std::vector<double>& k_row,
                    std::int64_t j, std::int64_t k) {
  for (std::size_t m = 0; m < j_row.size(); ++m) {
    const auto c = static_cast<std::int64_t>(m);
    if (c != j && c != k && k_row[m] != j_row[m]) return false;
  }
  return true;
}

[[noreturn]] void singular_a22(const RunState& st, const WholeMatrixOps& ops, int status) {
  const std::int64_t k = status - 1;
  const auto id = [&](std::int64_t r) {
    return std::to_string(st.idnum[static_cast<std::size_t>(r)]);
  };
  const std::vector<double> k_row = ops.unfactored_row(Held::A11, k);
  for (std::int64_t j = 0; j < k; ++j) {
    if (identical_rows(ops.unfactored_row(Held::A11, j), k_row, j, k)) {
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

// A-inverse with the block tau G-inverse - omega A22-inverse (in A22's store) added at the rows of
// the genotyped animals. The header records tau and omega, so that no program applies them
// again, and with omega 1 the log-determinant of H: H-inverse = A-inverse + [0 0; 0 D] has the
// determinant det(A11-block of A-inverse) det(A22-inverse + D), and A22-inverse + D = tau
// G-inverse, so log det H = log det A - log det A22 + log det G - n log tau.
// A-inverse is held by the process that writes the files only; the others take part in the
// gathering of the block.
void write_hinverse(RunState& st, GLayout& layout, double ldet_a22) {
  const PedigreeAInverse* ainv = st.ainverse ? &*st.ainverse : nullptr;
  std::optional<double> ldet;
  if (ainv != nullptr && st.plan.omega == 1.0 && st.ldet) {
    ldet = static_cast<double>(ainv->ainv.logdet_a_extended() - ldet_a22 + *st.ldet -
                               static_cast<double>(st.idnum.size()) * std::log(st.plan.tau));
  }
  const auto names = ainv != nullptr ? ainverse_names(st, ainv->ids) : std::nullopt;
  layout.write(st.outputs,
               {.kind = MatrixKind::HInverse,
                .ids = ainv != nullptr ? &ainv->ids : nullptr,
                .names = names ? &*names : nullptr,
                .ldet = ldet,
                .sparse = ainv != nullptr ? &ainv->ainv.lower : nullptr,
                .block_at = &st.ainverse_rows,
                .qualifiers = {{"TAU", st.plan.tau}, {"OMEGA", st.plan.omega}}},
               Held::A11);
  st.ainverse.reset();
}

// The rows of the sparse path's A22-inverse for one file, made a block of columns at a time (row
// i is column i), so that the whole matrix is never held.
class SparseA22InverseRows final : public RowSource {
 public:
  explicit SparseA22InverseRows(const SparseA22Inverse& s) : s_(s) {}
  std::int64_t rows() const override { return s_.n(); }
  std::int64_t cols() const override { return s_.n(); }
  const double* row(std::int64_t i) override {
    const std::int64_t n = s_.n();
    if (i >= end_) {
      first_ = i;
      end_ = std::min(n, i + kBlock);
      block_.resize(static_cast<std::size_t>(n * (end_ - first_)));
      s_.columns(first_, end_, block_.data());
    }
    // Column i in full: the writers read it from column i on when they write the upper triangle.
    return block_.data() + (i - first_) * n;
  }

 private:
  static constexpr std::int64_t kBlock = 256;
  const SparseA22Inverse& s_;
  std::int64_t first_ = 0, end_ = 0;
  std::vector<double> block_;
};

std::int64_t files_of_kind(const OutputPlan& outputs, MatrixKind kind) {
  return std::count_if(outputs.requests().begin(), outputs.requests().end(),
                       [&](const OutputRequest& r) { return r.matrix == kind; });
}

}  // namespace

void single_step_phase(RunState& st, GLayout& layout, Console& console) {
  if (!st.plan.out.single_step()) return;
  const double start = cpu_seconds();
  WholeMatrixOps& ops = whole_ops(layout);
  // tau G-inverse - omega A22-inverse: its own file, or the block of H-inverse.
  const bool combined = st.plan.out.gima22i || st.plan.out.hinverse;
  double ldet = 0.0;
  MatrixToWrite a22i{
      .kind = MatrixKind::A22Inverse, .ids = &st.idnum, .names = row_names(st), .idori = &st.idori};
  if (st.sparse_a22i) {
    ldet = st.sparse_a22i->log_determinant();
    a22i.logdet = ldet;
    a22i.ldet = ldet;
    layout.release(Held::A11);
    // The matrix is held only where it is combined with G-inverse or read by several files;
    // otherwise its one file takes it a block of columns at a time.
    if (!combined && files_of_kind(st.outputs, MatrixKind::A22Inverse) <= 1) {
      console.timing("Time used for inverse of A22", cpu_seconds() - start);
      const SparseA22Inverse& s = *st.sparse_a22i;
      a22i.make_rows = [&](bool) { return std::make_unique<SparseA22InverseRows>(s); };
      write_outputs(st.outputs, a22i);
      st.sparse_a22i.reset();
      return;
    }
    ops.hold(Held::A11, st.sparse_a22i->whole());
    st.sparse_a22i.reset();
  } else {
    const int status = ops.factor(Held::A11);
    if (status != 0) singular_a22(st, ops, status);
    ldet = ops.log_determinant(Held::A11);
    const int inv_status = ops.invert(Held::A11);
    if (inv_status != 0) singular_a22(st, ops, inv_status);
    a22i.logdet = ldet;
    a22i.ldet = ldet;
  }
  console.timing("Time used for inverse of A22", cpu_seconds() - start);
  layout.write(st.outputs, a22i, Held::A11);
  if (!combined) return;
  // tau * G-inverse - omega * A22-inverse, in A22's store.
  ops.combine(st.plan.tau, st.plan.omega);
  layout.write(st.outputs,
               {.kind = MatrixKind::GiMinusA22i,
                .ids = &st.idnum,
                .names = row_names(st),
                .logdet = st.logdet,
                .idori = &st.idori},
               Held::A11);
  if (st.plan.out.hinverse) write_hinverse(st, layout, ldet);
}

}  // namespace gm
