#pragma once
// Genotypes to the factors of M: the genotype store, allele frequencies by method, marker
// selection and every factor of M, timed as one span.

#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

void marker_phase(RunState& st, Console& console);

}  // namespace gm
