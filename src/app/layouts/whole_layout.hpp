/*
 * Keeps G and A11 as its own two members and answers both the GLayout and the WholeMatrixOps calls
 * on them, sending each Held argument through held(); whole_ops hands back this same object, and
 * whole exposes the stored matrix directly for the checks of G.
 */
#pragma once
// The whole G (and A11) in this process, column-major: the one-process run.

#include "app/layouts/g_layout.hpp"

namespace gm {

class WholeLayout final : public GLayout, public WholeMatrixOps {
 public:
  WholeLayout() = default;
  // A layout that already holds G and A11 (a11 may be empty when no pedigree is read).
  WholeLayout(Matrix g, Matrix a11) : g_(std::move(g)), a11_(std::move(a11)) {}

  LayoutSupport support() const override {
    return {.whole_matrix = true, .g_checks = true, .sparse_a22_inverse = true, .name = "gmatrix"};
  }
  // There is nothing to rename or place: the outputs keep their plain names and every row stays in
  // this process.
  void name_outputs(OutputPlan&) override {}
  void place(std::int64_t, Console&) override {}
  // This is the only process, so every file-writing step runs at once and writer is always true.
  void on_writer(const std::function<void()>& step) override { step(); }
  bool writer() const override { return true; }

  AStats make_a11(const A11Source& in, OutputPlan& outputs,
                  const std::vector<std::int64_t>& rows) override;
  void make_g(const ProductSource& in) override;
  std::optional<GCorners> corners() const override;
  GStats g_stats(const ProductSource& in, const AdjustSettings& adjust,
                 const std::vector<std::int64_t>& rows) const override;
  void adjust(const AdjustPlan& steps) override;
  void write(OutputPlan& outputs, const MatrixToWrite& w, Held which) override;

  WholeMatrixOps* whole_ops() override { return this; }
  double mean_diagonal(Held which) const override;
  int factor(Held which) override;
  double eigenvalue_bound(Held which) const override;
  double log_determinant(Held which) const override;
  int invert(Held which) override;
  std::vector<double> unfactored_row(Held which, std::int64_t r) const override;
  void combine(double tau, double omega) override;
  void release(Held which) override { held(which).release(); }
  // The incoming matrix replaces the held one by move, for example a sparse-path A22-inverse into
  // A11's store.
  void hold(Held which, Matrix m) override { held(which) = std::move(m); }

  const Matrix* whole(Held which) const override { return &held(which); }
  const Matrix& g() const { return g_; }
  const Matrix& a11() const { return a11_; }

 private:
  // Any value other than Held::G selects A11.
  Matrix& held(Held which) { return which == Held::G ? g_ : a11_; }
  const Matrix& held(Held which) const { return which == Held::G ? g_ : a11_; }
  Matrix g_;
  Matrix a11_;
};

}  // namespace gm
