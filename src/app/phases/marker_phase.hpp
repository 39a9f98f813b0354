#pragma once
// Genotypes to the factors of M: the genotype store, allele frequencies by method, marker
// selection and every factor of M, timed as one span.

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

// The frequency file ("$FREQFILE"), when asked, is written here, where the frequencies are known,
// by the process that writes the files.
void marker_phase(RunState& st, GLayout& layout, Console& console);

}  // namespace gm
