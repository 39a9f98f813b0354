#pragma once
// The phases before the pedigree, shared by the one-process and the distributed run: the animals
// of the genotype source and the ID file, the small input files, and the run summary.

#include "app/run_state.hpp"
#include "output/console_reports.hpp"
#include "support/console.hpp"

namespace gm {

// Opens the genotype source (text or PLINK), reads the ID file when there is one and matches the
// two (the map file must exist when it is read later).
void identify_phase(RunState& st, Console& console);
// The keep and remove lists ("$KEEPFILE", "$REMOVEFILE"; "$EXTRACTFILE", "$EXCLUDEFILE"): the
// animals and markers they leave out get use code 0 and map code 0, one log line for each list.
void select_listed_animals(RunState& st, Console& console);
void select_listed_markers(RunState& st, Console& console);
// The pedigree, the map, the base-population IDs and the user allele frequencies, as the plan asks.
void read_small_inputs_phase(RunState& st, Console& console);
// The counts and sums of the summary lines, once M is made.
RunSummary run_summary(const RunState& st);

}  // namespace gm
