#pragma once
// The allele frequencies G was made with ("$FREQFILE"), in the layout the user frequency file of
// "$FREQMETHOD" 11 is read in ("$MAPBASEFILE"): a later batch of animals centred and scaled by the
// same frequencies, as PLINK's --freq and --read-freq do.

#include <string>

#include "input/map_files.hpp"
#include "markers/allele_table.hpp"

namespace gm {

// One line per used marker, in map order: its name and the frequency of the allele counted, as
// the shortest text that reads back to the same double. A name the free-format reader would split
// or read otherwise (a blank, comma, slash, star or quote mark in it) is quoted.
void allele_freq_text(const MapTable& map, const AlleleTable& t, std::string& out);

}  // namespace gm
