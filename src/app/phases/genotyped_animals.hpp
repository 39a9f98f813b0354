#pragma once
// The used animals as the files and the pedigree tell them apart. The files name a row of G by its
// new ID (or, with "$OUT_IDS" 1, by its marker-file ID: in a .fam its family and animal ID); the
// pedigree finds it by its own key. Two used animals that are one animal by either give G two rows
// that nobody can tell apart, and A11 a relationship of one animal with itself between them.

#include <cstdint>
#include <string>
#include <vector>

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

// The names of the used animals in the files ("$OUT_IDS" 1): their marker-file IDs, or, in a .fam
// in which two families use one animal ID, "FAMILY_ID" for every animal (PLINK's animals are pairs
// of family and animal ID).
std::vector<std::string> genotyped_names(const AnimalIds& ids);

// The one check of the used animals, right after the inputs that name them are read. Two used
// animals of one new ID or one name stop the run where the pedigree is read (an Inconsistent error
// naming both lines), and are a warning otherwise (the values are right, the rows ambiguous). A
// .fam whose families share an animal ID stops the run where a pedigree in original IDs names
// animals by that ID alone.
void check_genotyped_animals(const RunState& st, Console& console);

// The pedigree ID of each used animal (RunState::pedigree_keys): its new ID, or with a pedigree in
// original IDs the number of its marker-file ID (of its family and animal ID with a .fam
// pedigree), and -1 - its row when it is no animal of the pedigree.
std::vector<std::int64_t> pedigree_keys(const RunState& st);

// The warning when used animals have no line in the pedigree: their count, then the first of them
// by marker-file ID and new ID.
void warn_outside_pedigree(const RunState& st, Console& console);

// The file of the used animals outside the pedigree ("$NOTINPEDIGREEFILE"): a header line
// "id new_id", then each animal's marker-file ID and new ID; on the process that writes the files.
void write_not_in_pedigree(RunState& st, GLayout& layout);

// The used animals outside the pedigree named for a message: the first few, and the count of the
// others.
std::string outside_pedigree_text(const RunState& st, const std::vector<std::size_t>& rows);

}  // namespace gm
