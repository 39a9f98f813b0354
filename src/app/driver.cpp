#include "app/driver.hpp"

#include "app/adjust_phase.hpp"
#include "app/input_phase.hpp"
#include "app/inverse_phase.hpp"
#include "app/marker_phase.hpp"
#include "app/pedigree_phase.hpp"
#include "app/product_phase.hpp"
#include "app/single_step_phase.hpp"
#include "app/run_state.hpp"
#include "config/echo.hpp"
#include "config/loader.hpp"
#include "linalg/threads.hpp"
#include "output/output_paths.hpp"
#include "textio/error.hpp"
#include "textio/line_source.hpp"

namespace gm {

namespace {

// The phases after the plan; an error there leaves the outputs of one run only on disk.
void run_phases(RunState& st, Console& console);

}  // namespace

void run(Console& console, const std::string& parfile, PartRequest part) {
  RunState st;
  st.settings = load_settings(parfile);
  write_banner(console);
  write_echo(st.settings, console);
  for (const std::string& w : st.settings.warnings) console.warning(w);
  st.plan = make_run_plan(st.settings);
  // Without "$THREADS" the libraries keep their own defaults (and OPENBLAS_NUM_THREADS).
  if (st.settings.threads != kThreadsNotGiven) set_threads(st.plan.threads);
  for (const std::string& w : unnamed_output_warnings(st.plan, st.settings)) console.warning(w);
  st.outputs = OutputPlan(st.plan.out, st.settings);
  if (part.on()) {
    check_part_plan(st.plan, st.outputs, part);
    st.outputs.name_part(part.index, part.count);
  }
  check_output_paths(st.settings, st.plan, st.outputs);
  try {
    if (part.on()) {
      run_part_phases(st, console, part);
    } else {
      run_phases(st, console);
    }
  } catch (const Error& e) {
    if (st.outputs.written().empty()) throw;
    throw error_after_outputs(e, st.outputs);
  }
}

namespace {

void run_phases(RunState& st, Console& console) {
  identify_phase(st, console);
  read_small_inputs_phase(st, console);
  if (st.plan.pedigree) {
    st.blocks = pedigree_phase(st.plan, st.outputs, st.pedigree, st.ids.idused, st.idbase, console);
  }
  marker_phase(st, console);
  product_phase(st, console);
  const RunSummary summary = run_summary(st);
  // M (here: the genotype store it is filled from) and the allele table are not needed again.
  st.store.release();
  st.mfreq.release();
  st.mscale = MarkerScaling();
  adjust_phase(st.gmatrix, st.plan, st.plan.pedigree ? &st.blocks : nullptr, summary, console);
  write_outputs(st.outputs, {.kind = MatrixKind::G,
                             .dense = &st.gmatrix,
                             .ids = &st.idnum,
                             .idori = &st.idori,
                             .family = st.family.empty() ? nullptr : &st.family,
                             .pair_counts = [&](std::int64_t i, float* out) { st.pairs.row(i, out); }});
  st.pairs = PairCounts();
  invert_g(st, console);
  if (st.plan.out.a22i || st.plan.out.gima22i) single_step_phase(st, console);
  console.blank();
  console.line("Inversed G-matrix has been built successfully");
}

}  // namespace

}  // namespace gm
