#include "app/driver.hpp"

#include "app/adjust_phase.hpp"
#include "app/inverse_phase.hpp"
#include "app/marker_phase.hpp"
#include "app/pedigree_phase.hpp"
#include "app/product_phase.hpp"
#include "app/single_step_phase.hpp"
#include "app/run_state.hpp"
#include "config/echo.hpp"
#include "config/loader.hpp"
#include "linalg/threads.hpp"
#include "textio/error.hpp"
#include "textio/line_source.hpp"

namespace gm {

namespace {

void identify(RunState& st, Console& console) {
  const Settings& s = st.settings;
  const GenotypeInput& in = st.plan.input;
  // The map, marker and ID files must all exist before any is read; the map file is read later.
  if (in.map) {
    const LineSource map_check(s.mapfile);
  }
  st.source = in.format == GenotypeFormat::PlinkBed ? open_bed_source(s.mkfile, in.bim, in.fam)
                                                    : open_text_source(s.mkfile);
  st.ids = in.ids ? identify_animals(s.idfile, *st.source, console) : all_animals(*st.source);
  for (std::size_t k = 0; k < st.ids.idori.size(); ++k) {
    if (!st.ids.used(static_cast<std::int64_t>(k))) continue;
    st.idori.push_back(st.ids.idori[k]);
    if (!st.ids.family.empty()) st.family.push_back(st.ids.family[k]);
  }
  if (st.ids.nanimals() == 1) {
    console.warning("only one animal is used: G is 1 x 1 and tells nothing of relationships");
  }
  if (st.ids.nanimals() == 0) {
    throw Error(
        ErrorKind::Inconsistent,
        "no animal is used: no marker-file animal has a use code of 1 or more in the ID file " +
            s.idfile);
  }
}

void read_small_inputs(RunState& st, Console& console) {
  const Settings& s = st.settings;
  if (st.plan.pedigree) {
    st.pedigree = read_pedigree(s.pdgfile);
    for (const std::string& w : st.pedigree.warnings) console.warning(w);
  }
  const GenotypeInput& in = st.plan.input;
  if (in.format == GenotypeFormat::PlinkBed) {
    // The .bim names the markers and fixes their order; the map file, when given, their codes
    // and weights.
    const MapTable map = in.map ? read_map(s.mapfile) : MapTable();
    st.map = map_of_markers(st.source->marker_names(), in.map ? &map : nullptr, in.bim, s.mapfile);
  } else {
    st.map = read_map(s.mapfile);
  }
  if (st.plan.markers.source == FreqSource::BasePopulation) {
    st.idbase = read_base_ids(s.idbasefile);
  }
  if (st.plan.markers.source == FreqSource::UserFile) st.user = read_user_freqs(s.mapbasefile);
}

RunSummary summary_of(const RunState& st) {
  RunSummary sum;
  sum.npdg = st.pedigree.npdg();
  sum.nloci0 = st.map.nloci0();
  sum.nloci = st.mfreq.nloci;
  sum.nanimals0 = st.ids.nanimals0;
  sum.nanimals = st.ids.nanimals();
  sum.nbase = static_cast<std::int64_t>(st.idbase.size());
  sum.mbase = st.user.mbase();
  sum.sum2pq = st.mscale.sum2pq;
  return sum;
}

// The names of a list, for a message.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// The phases after the plan; an error there leaves the outputs of one run only on disk.
void run_phases(RunState& st, Console& console);

}  // namespace

void run(Console& console, const std::string& parfile) {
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
  try {
    run_phases(st, console);
  } catch (const Error& e) {
    if (st.outputs.written().empty()) throw;
    const std::vector<std::string> removed = st.outputs.remove_stale();
    std::string what = std::string(e.what()) + "\noutputs written before the error: " +
                       listed(st.outputs.written());
    if (!removed.empty()) what += "\nfiles of an earlier run removed: " + listed(removed);
    throw Error(e.kind(), what);
  }
}

namespace {

void run_phases(RunState& st, Console& console) {
  identify(st, console);
  read_small_inputs(st, console);
  if (st.plan.pedigree) {
    st.blocks = pedigree_phase(st.plan, st.outputs, st.pedigree, st.ids.idused, st.idbase, console);
  }
  marker_phase(st, console);
  product_phase(st, console);
  const RunSummary summary = summary_of(st);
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
