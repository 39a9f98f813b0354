#pragma once
// The help text and the keyword table of docs/keywords.md, both made from the keyword table
// (config/keyword_table.hpp), so the two cannot drift apart.

#include <string>

namespace gm {

// "--help" after the usage lines of the command line: the layout of a parameter file, every
// keyword and the exit statuses.
std::string parameter_file_help();
// The keyword table of docs/keywords.md (Markdown).
std::string keyword_table_markdown();

}  // namespace gm
