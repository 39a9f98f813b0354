#include "app/run_phases.hpp"

#include "app/phases/adjust_phase.hpp"
#include "app/phases/genotyped_animals.hpp"
#include "app/phases/input_phase.hpp"
#include "app/phases/inverse_phase.hpp"
#include "app/phases/marker_phase.hpp"
#include "app/phases/pedigree_phase.hpp"
#include "app/phases/product_phase.hpp"
#include "app/phases/qc_phase.hpp"
#include "app/phases/single_step_phase.hpp"
#include "app/run_state.hpp"
#include "app/run_threads.hpp"
#include "config/echo.hpp"
#include "config/loader.hpp"
#include "output/output_paths.hpp"
#include "support/error.hpp"
#include "support/output_file.hpp"

namespace gm {

namespace {

// The phases after the plan, in their one order.
void run_phases(RunState& st, GLayout& layout, Console& console) {
  identify_phase(st, console);
  read_small_inputs_phase(st, console);
  check_genotyped_animals(st, console);
  if (st.plan.out.ainverse || st.plan.out.hinverse) ainverse_phase(st, layout, console);
  // The animal filter decides which animals are used, so the genotypes come before G is placed.
  const bool animals_first = st.plan.qc.animals_first();
  if (animals_first) marker_phase(st, layout, console);
  layout.place(st.ids.nanimals(), console);
  if (st.plan.out.pedigree_map) write_pedigree_map(st, layout);
  if (st.plan.pedigree) pedigree_phase(st, layout, console);
  if (st.plan.out.not_in_pedigree) write_not_in_pedigree(st, layout);
  if (!animals_first) marker_phase(st, layout, console);
  if (st.plan.qc.pp_check) parent_progeny_phase(st, console);
  layout.inputs_read(st.settings, st.inputs);
  product_phase(st, layout, console);
  if (st.plan.qc.g_check) g_check_phase(st, layout, console);
  if (st.plan.qc.any()) qc_output_phase(st, layout, console);
  const RunSummary summary = run_summary(st);
  // M (here: the genotype store it is filled from) and the allele table are not needed again.
  st.store.release();
  st.mfreq.release();
  st.mscale = MarkerScaling();
  adjust_phase(st, layout, summary, console);
  if (!st.plan.out.single_step()) layout.release(Held::A11);
  layout.write(st.outputs,
               {.kind = MatrixKind::G,
                .ids = &st.idnum,
                .names = row_names(st),
                .idori = &st.idori,
                .family = st.family.empty() ? nullptr : &st.family,
                .pair_counts = [&](std::int64_t first, std::int64_t end,
                                   float* out) { st.pairs.rows(first, end, out); }},
               Held::G);
  st.pairs = PairCounts();
  inverse_phase(st, layout, console);
  single_step_phase(st, layout, console);
  layout.close(console);
}

}  // namespace

void run_job(Console& console, const JobRequest& job, GLayout& layout) {
  if (job.strict) console.make_warnings_errors();
  RunState st;
  st.settings = job.no_parfile ? load_set_options(job.sets) : load_settings(job.parfile, job.sets);
  write_banner(console);
  write_echo(st.settings, console);
  // Under --strict the warnings of the settings stop the run here, before any input is read.
  console.warnings(st.settings.warnings);
  st.plan = make_run_plan(st.settings);
  set_run_threads(st.settings, layout.cores());
  set_write_mode(st.plan.direct_write ? WriteMode::Direct : WriteMode::Cached);
  console.warnings(unnamed_output_warnings(st.plan, st.settings));
  console.warnings(genotype_code_warnings(st.settings));
  st.outputs = OutputPlan(st.plan.out, st.settings);
  check_layout_support(st.plan, st.outputs, layout.support());
  layout.name_outputs(st.outputs);
  // The process that writes the files sees the names as they will be written; the others stop
  // with it.
  layout.on_writer([&] { check_output_paths(st.settings, st.plan, st.outputs); });
  try {
    run_phases(st, layout, console);
  } catch (const Error& e) {
    // Only the writer's plan knows what was written.
    if (st.outputs.written().empty()) throw;
    throw error_after_outputs(e, st.outputs);
  }
}

}  // namespace gm
