#include "app/phases/input_phase.hpp"

#include "app/phases/genotyped_animals.hpp"
#include "support/error.hpp"
#include "support/line_source.hpp"

namespace gm {

void identify_phase(RunState& st, Console& console) {
  const Settings& s = st.settings;
  const GenotypeInput& in = st.plan.input;
  // The map, marker and ID files must all exist before any is read; the map file is read later,
  // so it is opened twice and must be a regular file.
  if (in.map) {
    const LineSource map_check(s.mapfile, InputAccess::Seekable);
  }
  st.source = in.format == GenotypeFormat::PlinkBed ? open_bed_source(s.mkfile, in.bim, in.fam)
                                                    : open_text_source(s.mkfile);
  if (in.ids) {
    FileDigest idfile;
    st.ids = identify_animals(s.idfile, *st.source, console, &idfile);
    st.inputs.push_back(std::move(idfile));
  } else {
    st.ids = all_animals(*st.source);
  }
  select_listed_animals(st, console);
  for (std::size_t k = 0; k < st.ids.idori.size(); ++k) {
    if (!st.ids.used(static_cast<std::int64_t>(k))) continue;
    st.idori.push_back(st.ids.idori[k]);
    if (!st.ids.family.empty()) st.family.push_back(st.ids.family[k]);
  }
  if (st.plan.out.names) st.names = genotyped_names(st.ids);
  if (st.ids.nanimals() == 1) {
    console.warning("only one animal is used: G is 1 x 1 and tells nothing of relationships");
  }
  // The keep and remove lists can leave out every animal, of an animals file or an ID file.
  if (st.ids.nanimals() == 0 && (!s.keepfile.empty() || !s.removefile.empty())) {
    throw Error(
        ErrorKind::Inconsistent,
        "no animal is used: the keep and remove lists (\"$KEEPFILE\", \"$REMOVEFILE\") "
        "leave out every animal " +
            (in.ids ? "the ID file " + s.idfile + " uses" : st.source->animals_file() + " lists") +
            "; list marker-file IDs");
  }
  if (st.ids.nanimals() == 0 && !in.ids) {
    throw Error(ErrorKind::Inconsistent,
                "no animal is used: " + st.source->animals_file() + " lists no animal");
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
  FileDigest read;  // each file's size and content hash, for st.inputs
  const bool header = s.pedigree_header == 1;
  if (st.plan.read_pedigree && st.plan.original_ids) {
    // A .fam writes an unknown parent as 0.
    const bool fam = st.plan.fam_pedigree;
    const PedigreeFormat format{
        .layout = fam ? PedigreeLayout::Fam : PedigreeLayout::Plain,
        .unknown = fam ? std::vector<std::string>{"0"} : unknown_codes(s.unknown_parent),
        .header = header};
    NumberedPedigree numbered = read_numbered_pedigree(st.plan.pedigree_file, format, &read);
    st.pedigree = std::move(numbered.pedigree);
    st.pedigree_ids = std::move(numbered.ids);
    st.inputs.push_back(read);
    for (const std::string& w : st.pedigree.warnings) console.warning(w);
  } else if (st.plan.read_pedigree) {
    st.pedigree = read_pedigree(st.plan.pedigree_file, &read, header);
    st.inputs.push_back(read);
    for (const std::string& w : st.pedigree.warnings) console.warning(w);
  }
  const GenotypeInput& in = st.plan.input;
  if (in.format == GenotypeFormat::PlinkBed) {
    // The .bim names the markers and fixes their order; the map file, when given, their codes
    // and weights.
    MapTable map;
    if (in.map) {
      map = read_map(s.mapfile, &read);
      st.inputs.push_back(read);
    }
    st.map = map_of_markers(st.source->marker_names(), in.map ? &map : nullptr, in.bim, s.mapfile);
    if (st.plan.qc.report) st.positions = st.source->marker_positions();
  } else {
    st.map = read_map(s.mapfile, &read);
    st.inputs.push_back(read);
  }
  select_listed_markers(st, console);
  if (st.plan.markers.source == FreqSource::BasePopulation) {
    st.idbase = read_base_ids(s.idbasefile, &read);
    st.inputs.push_back(read);
  }
  if (st.plan.markers.source == FreqSource::UserFile) {
    st.user = read_user_freqs(s.mapbasefile, &read);
    st.inputs.push_back(read);
  }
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
