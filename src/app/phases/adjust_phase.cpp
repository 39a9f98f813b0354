/*
 * Adjusts G in a whole run. It plans the adjustments from the statistics of G and of A11 (when
 * there is a pedigree), prints the regression and summary, and checks the rescaling. The layout
 * then applies the steps to G in whatever form it holds it.
 */
#include "app/phases/adjust_phase.hpp"

#include "support/cpu_clock.hpp"

namespace gm {

void adjust_phase(RunState& st, GLayout& layout, const RunSummary& summary, Console& console) {
  const AdjustSettings& a = st.plan.adjust;
  const double start = cpu_seconds();
  // Without a pedigree the plan gets no A11 statistics.
  const AdjustPlan steps = plan_adjustments(a, st.gstats, st.plan.pedigree ? &st.astats : nullptr);
  if (a.agscale != AgScale::None) print_regression(steps.regression, console);
  print_summary(st.plan.markers.source, summary, st.gstats.negatives, steps.mdiag, console);
  check_rescaling(steps);
  layout.adjust(steps);
  if (a.rescale) print_rescaling(a.diag_one, console);
  console.timing("Time used for adjust G matrix", cpu_seconds() - start);
  console.blank();
  console.line(" G-matrix has been built successfully");
}

}  // namespace gm
