/*
 * Checks, before a run starts, that its layout can make what the settings ask. The checks of G
 * need a layout that offers them, and a layout holding one row block accepts only row files of G.
 * Also holds the single-step arithmetic and the default whole-matrix steps, which throw
 * logic_error in a layout without the whole G.
 */
#include "app/layouts/g_layout.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "output/output_kinds.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// The files a layout without the whole matrix makes: its rows of the triangular G files.
bool rows_of_g(const OutputRequest& r) {
  return r.matrix == MatrixKind::G &&
         (r.layout == FileLayout::Triangular || r.layout == FileLayout::Binary ||
          r.layout == FileLayout::Positional);
}

}  // namespace

void check_layout_support(const RunPlan& plan, const OutputPlan& outputs,
                          const LayoutSupport& support) {
  if (plan.qc.g_check && !support.g_checks) {
    const char* what = plan.out.qc_report ? "the quality-control report (\"$OUT_QCREPORT\" 1)"
                                          : "the checks of G (\"$GCHECK\" 1)";
    throw Error(ErrorKind::Settings,
                support.name + " cannot make " + what +
                    ": G is read whole in one process for them; ask for them in a run of gmatrix "
                    "without --part (the filters and \"$PPCHECK\" work in every layout)");
  }
  if (support.whole_matrix) return;
  std::vector<std::string> whole;
  bool any = false;
  for (const OutputRequest& r : outputs.requests()) {
    if (rows_of_g(r)) {
      any = true;
      continue;
    }
    if (facts_of(r.matrix).in_parts == InParts::Whole) continue;
    // The positional inverse comes with the positional G, and is written only when the inverse is.
    if (r.matrix == MatrixKind::GInverse && r.layout == FileLayout::Positional && !plan.invert) {
      continue;
    }
    whole.push_back("the file " + r.path);
  }
  if (plan.logdet) whole.push_back("the log-determinant (\"$CAL_DET\" 1)");
  // A factorisation still needs the whole matrix when nothing else does, so it is named as the
  // Cholesky factor.
  if (plan.factorise && whole.empty()) whole.push_back("the Cholesky factor (\"$OUT_IGMATRIX\")");
  const std::string what = support.name + " makes the rows of G in its row block only";
  // For example, a part run with "$CAL_DET" 1 fails here naming the log-determinant, even when the
  // G files are asked for too.
  if (!whole.empty()) {
    std::string list;
    for (const std::string& w : whole) list += (list.empty() ? "" : ", ") + w;
    throw Error(ErrorKind::Settings, what + ", and these need the whole matrix: " + list +
                                         "; ask for them in a run without --part");
  }
  // With nothing that needs the whole matrix, the run still fails when it would write no rows of G
  // at all.
  if (!any) {
    throw Error(ErrorKind::Settings,
                what +
                    " for the triangular G files, and the parameter file asks for none: "
                    "\"$OUT_GMATRIX\" 1, \"$GCTAFILE\" or \"$ASREMLFILE\"");
  }
}

void single_step_difference(double* a, const double* g, std::int64_t size, double tau,
                            double omega) {
  // Updates a in place: with tau 1, omega 0.5, g 2 and a 1, a becomes 1.5.
  for (std::int64_t k = 0; k < size; ++k) a[k] = tau * g[k] - omega * a[k];
}

void WholeMatrixOps::hold(Held, Matrix) {
  throw std::logic_error("this layout makes A22-inverse from A22 only");
}

WholeMatrixOps& whole_ops(GLayout& layout) {
  // A null from the layout means it keeps rows only.
  WholeMatrixOps* ops = layout.whole_ops();
  if (ops == nullptr) {
    throw std::logic_error("a step that needs the whole G, asked of a layout that holds rows only");
  }
  return *ops;
}

void GLayout::close(Console& console) {
  console.blank();
  console.line("Inversed G-matrix has been built successfully");
}

}  // namespace gm
