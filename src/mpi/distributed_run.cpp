#include "mpi/distributed_run.hpp"

#include "app/input_phase.hpp"
#include "app/marker_phase.hpp"
#include "app/run_state.hpp"
#include "config/echo.hpp"
#include "config/loader.hpp"
#include "mpi/distributed_phases.hpp"
#include "mpi/gathered_rows.hpp"
#include "output/output_paths.hpp"
#include "textio/error.hpp"

namespace gm {

namespace {

void run_phases(RunState& st, const ProcessGrid& grid, Console& console) {
  identify_phase(st, console);
  read_small_inputs_phase(st, console);
  // The block size follows the number of used animals, known to every process from here on.
  const int nb = block_size(st.ids.nanimals(), grid);
  console.line(Record()
                   .text("process grid (rows, columns) and block size of G")
                   .i32(grid.nprow())
                   .i32(grid.npcol())
                   .i32(nb));
  DistPedigree ped;
  if (st.plan.pedigree) ped = distributed_pedigree_phase(st, grid, nb, console);
  // Every process reads the whole marker file into its own genotype store.
  marker_phase(st, console);
  DistMatrix g = distributed_product_phase(st, grid, nb, console);
  const RunSummary summary = run_summary(st);
  st.store.release();
  st.mfreq.release();
  st.mscale = MarkerScaling();
  distributed_adjust_phase(g, st.plan, st.plan.pedigree ? &ped : nullptr, summary, grid, console);
  ped.a11.release();
  write_distributed(st.outputs, MatrixKind::G, g, grid, &st.idnum);
  distributed_inverse_phase(g, st, grid, console);
  console.blank();
  console.line("Inversed G-matrix has been built successfully");
}

}  // namespace

void run_distributed(const std::string& parfile, const ProcessGrid& grid, Console& console) {
  RunState st;
  st.settings = load_settings(parfile);
  write_banner(console);
  write_echo(st.settings, console);
  for (const std::string& w : st.settings.warnings) console.warning(w);
  st.plan = make_run_plan(st.settings);
  for (const std::string& w : unnamed_output_warnings(st.plan, st.settings)) console.warning(w);
  st.outputs = OutputPlan(st.plan.out, st.settings);
  // The root writes every file, so its view of the names decides; the others stop with it.
  grid.on_root([&] { check_output_paths(st.settings, st.plan, st.outputs); });
  try {
    run_phases(st, grid, console);
  } catch (const Error& e) {
    // Only the root writes files, so only its plan knows what was written.
    if (st.outputs.written().empty()) throw;
    throw error_after_outputs(e, st.outputs);
  }
}

}  // namespace gm
