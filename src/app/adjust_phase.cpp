/*
 * Adjusts a G held whole in one store. It takes G's statistics, plans the adjustments from them
 * and prints the regression and summary reports, then applies the steps in place to every row of G
 * and reports the time.
 */
#include "app/adjust_phase.hpp"

#include "textio/cpu_clock.hpp"

namespace gm {

void adjust_phase(Matrix& g, const RunPlan& plan, const PedigreeBlocks* ped,
                  const RunSummary& summary, Console& console) {
  const AdjustSettings& a = plan.adjust;
  static const std::vector<std::int64_t> all;
  // The whole G is at hand, so its statistics are taken from it as it is.
  const GStats stats = g_stats(g, a, a.agscale == AgScale::BasePopulation ? ped->base_rows : all);
  // The clock starts after the statistics are taken, so the timing covers the planning, the checks
  // and the applied steps.
  const double start = cpu_seconds();
  const AdjustPlan steps = plan_adjustments(a, stats, ped);
  if (a.agscale != AgScale::None) print_regression(steps.regression, console);
  print_summary(plan.markers.source, summary, stats.negatives, steps.mdiag, console);
  check_rescaling(steps);
  apply_adjustments(steps, g.data(), g.rows(), 0, g.rows(), g.cols(), ped);
  if (a.rescale) print_rescaling(a.diag_one, console);
  console.timing("Time used for adjust G matrix", cpu_seconds() - start);
  console.blank();
  console.line(" G-matrix has been built successfully");
}

}  // namespace gm
