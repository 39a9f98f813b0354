#pragma once
// The pedigree phase: A11 of the used animals in the run's layout (and the A file when asked for),
// the base-population rows for "$AGSCALE" 2, the A11 file, the choice of the path to A22-inverse,
// and the timing line.

#include <cstdint>
#include <vector>

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "pedigree/pedigree.hpp"
#include "support/console.hpp"

namespace gm {

// The rows of the base animals, the block G is scaled to with "$AGSCALE" 2; a warning when some
// base-population IDs are no used animal or repeat.
std::vector<std::int64_t> scaling_base_rows(const std::vector<std::int64_t>& idused,
                                            const std::vector<std::int64_t>& idbase,
                                            Console& console);

// The rows of the regression on A: the base animals, or every animal (empty).
const std::vector<std::int64_t>& regression_rows(const RunState& st);

// The file of the numbers given to a pedigree in original IDs, on the writing process.
void write_pedigree_map(RunState& st, GLayout& layout);

// The row of A-inverse (pedigree_ainverse) of each used animal, for H-inverse. A genotyped
// animal with no line in the pedigree, or two used animals that are one pedigree animal, is an
// Inconsistent error naming them: H-inverse has no row, or one row, for them.
std::vector<std::int32_t> ainverse_rows(const RunState& st);

// Whether a step other than A22-inverse needs A11: the blend, the scaling of G to A, the A11 and
// A files, the check of G against A22.
bool a11_needed(const RunState& st);
// With a single-step file asked for: the sparse path's A22-inverse in st.sparse_a22i where the
// layout can take it and it is cheaper (or GM_A22I_PATH=sparse asks for it), else nothing (the
// dense path from A11).
void choose_a22_inverse_path(RunState& st, const GLayout& layout);
void pedigree_phase(RunState& st, GLayout& layout, Console& console);

// The sparse inverse of A of the whole pedigree ("$OUT_AINVERSE" 1), made and written on the
// process that writes the files, right after the pedigree is read: it needs no G, so every layout
// makes it. Its log line and timing line.
void ainverse_phase(RunState& st, GLayout& layout, Console& console);

}  // namespace gm
