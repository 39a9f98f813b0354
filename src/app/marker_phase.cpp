/*
 * Reads the genotypes into st.store, then computes the allele frequencies and the marker scaling
 * that the product of G uses. Frequencies are first taken from all genotyped animals under the
 * minimum MAF. They are then overwritten from the base-population rows or from a user file when
 * the plan asks for it. The genotype source is released once it has been read.
 */
#include "app/marker_phase.hpp"

#include "input/genotype_reader.hpp"
#include "textio/cpu_clock.hpp"

namespace gm {

void marker_phase(RunState& st, Console& console) {
  const MarkerPlan& mp = st.plan.markers;
  const double start = cpu_seconds();
  // The layout is told the number of loci in the map, so the reader knows how many markers each
  // genotype line holds.
  st.store = read_genotypes(*st.source, st.ids, st.plan.layout.with_markers(st.map.nloci0()));
  // The source is dropped here, and later phases work from st.store and st.idnum.
  st.source.reset();
  st.idnum = st.store.idnum;
  st.mfreq = allele_frequencies(st.store, st.map, mp.minmaf);
  if (mp.source == FreqSource::BasePopulation) {
    base_population_frequencies(st.mfreq, st.store, base_rows(st.idnum, st.idbase),
                                static_cast<std::int64_t>(st.idbase.size()));
  }
  if (mp.source == FreqSource::UserFile) {
    user_frequencies(st.mfreq, st.map, st.user);
    // For datatypes 2 and 3, a console note says which allele the user frequencies must refer to.
    if (st.plan.layout.datatype == 2 || st.plan.layout.datatype == 3) {
      console.line(
          "User-provided allele frequancy must be the one for the allele with large code of "
          "homozygote genotype");
    }
  }
  st.mscale = prepare_marker_matrix(st.store, st.mfreq, st.map, mp, console);
  console.timing("Time used for organizing marker data", cpu_seconds() - start);
}

}  // namespace gm
