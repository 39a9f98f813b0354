/*
 * Fills the run state from the small inputs. It checks the input files and identifies the animals
 * in use from the ID and marker files. It then reads the pedigree, the map, and the base IDs or
 * user frequencies as the plan asks, and gathers the counts for the summary.
 */
#include "app/input_phase.hpp"

#include "textio/error.hpp"
#include "textio/line_source.hpp"

namespace gm {

void identify_phase(RunState& st, Console& console) {
  const Settings& s = st.settings;
  // The map, marker and ID files must all exist before any is read; the map file is read later.
  const LineSource map_check(s.mapfile);
  // The opened marker source is kept in the run state, not only used here to identify the animals.
  st.source = open_text_source(s.mkfile);
  st.ids = identify_animals(s.idfile, *st.source, console);
  // One animal is allowed with a warning; none stops the run with an Inconsistent error.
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

void read_small_inputs_phase(RunState& st, Console& console) {
  const Settings& s = st.settings;
  if (st.plan.pedigree) {
    st.pedigree = read_pedigree(s.pdgfile);
    for (const std::string& w : st.pedigree.warnings) console.warning(w);
  }
  st.map = read_map(s.mapfile);
  if (st.plan.markers.source == FreqSource::BasePopulation) {
    st.idbase = read_base_ids(s.idbasefile);
  }
  if (st.plan.markers.source == FreqSource::UserFile) st.user = read_user_freqs(s.mapbasefile);
}

RunSummary run_summary(const RunState& st) {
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

}  // namespace gm
