/*
 * Turns the genotype source into the genotype store and the scaled factors of M, in an order the
 * steps need. It reads the genotypes, records the files read and releases the source. Then it runs
 * the QC filters and computes the frequencies of all used animals, which base-population or user
 * frequencies may replace. The frequency file is written after that. The QC allele-frequency
 * statistics and prepare_marker_matrix both come after the frequencies are final.
 */
#include "app/phases/marker_phase.hpp"

#include "app/phases/qc_phase.hpp"
#include "input/genotype_reader.hpp"
#include "output/allele_freq_file.hpp"
#include "support/cpu_clock.hpp"
#include "support/error.hpp"

namespace gm {

void marker_phase(RunState& st, GLayout& layout, Console& console) {
  const MarkerPlan& mp = st.plan.markers;
  const double start = cpu_seconds();
  st.store = read_genotypes(*st.source, st.ids, st.plan.layout.with_markers(st.map.nloci0()));
  // The files must be taken from the source before reset destroys it; after this line st.source is
  // null.
  for (FileDigest& f : st.source->files_read()) st.inputs.push_back(std::move(f));
  st.source.reset();
  st.idnum = st.store.idnum;
  // The statistics of the filters feed the report too.
  const bool qc_stats = st.plan.qc.filters() || st.plan.qc.report;
  // Runs before allele_frequencies, so the filters act on the store the frequencies are computed
  // from.
  if (qc_stats) qc_filter_step(st, console);
  st.mfreq = allele_frequencies(st.store, st.map, mp.minmaf);
  if (st.plan.qc.filters()) qc_maf_step(st, console);
  const Settings& s = st.settings;
  if (mp.source == FreqSource::BasePopulation) {
    // The store rows of the used animals whose new ID is in the base-population file.
    const std::vector<std::int64_t> rows = base_rows(st.idnum, st.idbase);
    // Without a base animal the frequencies would silently stay those of all genotyped animals.
    if (rows.empty()) {
      throw Error(ErrorKind::Inconsistent,
                  "no animal of the base-population file " + s.idbasefile +
                      " is a used genotyped animal, so no allele frequency can come from it "
                      "(\"$FREQMETHOD\" 10); list new IDs of animals of the marker file");
    }
    base_population_frequencies(st.mfreq, st.store, rows,
                                static_cast<std::int64_t>(st.idbase.size()));
  }
  if (mp.source == FreqSource::UserFile) {
    // A count of zero means that no used marker took a frequency from the file.
    if (user_frequencies(st.mfreq, st.map, st.user) == 0) {
      throw Error(ErrorKind::Inconsistent,
                  "the allele-frequency file " + s.mapbasefile +
                      " gives a frequency between 0 and 1 for no used marker of the map file "
                      "(\"$FREQMETHOD\" 11); its marker names must be those of the map file");
    }
    if (st.plan.layout.datatype == 2 || st.plan.layout.datatype == 3) {
      console.line(
          "User-provided allele frequancy must be the one for the allele with large code of "
          "homozygote genotype");
    }
  }
  if (st.outputs.wants(MatrixKind::AlleleFreqs)) {
    layout.on_writer([&] {
      write_outputs(st.outputs, {.kind = MatrixKind::AlleleFreqs, .text = [&](std::string& out) {
                                   allele_freq_text(st.map, st.mfreq, out);
                                 }});
    });
  }
  // Runs only after any base-population or user frequencies have replaced the computed ones.
  if (qc_stats) qc_marker_maf(st);
  st.mscale = prepare_marker_matrix(st.store, st.mfreq, st.map, mp, console);
  console.timing("Time used for organizing marker data", cpu_seconds() - start);
}

}  // namespace gm
