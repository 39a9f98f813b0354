#pragma once
// The help text and the README's keyword table, both made from the keyword table
// (config/keyword_table.hpp), so the two cannot drift apart.

#include <string>

namespace gm {

// The usage lines of the command line.
std::string usage_text();
// "gmatrix --help": the usage, the layout of a parameter file and every keyword.
std::string help_text();
// The keyword table of the README (Markdown).
std::string keyword_table_markdown();

}  // namespace gm
