#pragma once
// Quality control over the run's phases: the filters of markers and animals right after the
// genotypes are read, the parent-progeny check over the genotype classes, the checks of G as the
// product makes it, and the files and log lines of what they found (st.qc).

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

// The marker filters (call rate, Hardy-Weinberg test), then the animal filter over the markers
// left: removes what fails from the genotype store, the map's use flags and the used animals,
// before the allele frequencies are taken. Writes one log line per filter.
void qc_filter_step(RunState& st, Console& console);
// With a filter on, right after the allele frequencies: the markers the MAF rule leaves out among
// those the filters kept, into the list of removed markers, and their log line.
void qc_maf_step(RunState& st, Console& console);
// The minor allele frequency of each marker the map uses, from the frequencies G is built with.
void qc_marker_maf(RunState& st);

// Opposing homozygotes of every genotyped parent-progeny pair of the pedigree, over the used
// markers.
void parent_progeny_phase(RunState& st, Console& console);

// Duplicates, G's diagonal, G against A22 and the principal components, from G as the product
// makes it (the whole layout only).
void g_check_phase(RunState& st, GLayout& layout, Console& console);

// The lists of what the filters removed and the report, on the process that writes the files.
void qc_output_phase(RunState& st, GLayout& layout, Console& console);

}  // namespace gm
