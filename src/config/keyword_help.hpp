#pragma once
// What every parameter-file keyword does: its default, accepted values and meaning. One table
// gives both "gmatrix --help" and the keyword table of the README, so the two cannot drift apart.

#include <span>
#include <string>
#include <string_view>

namespace gm {

struct KeywordHelp {
  std::string_view keyword;
  std::string_view fallback;  // the default
  std::string_view accepted;
  std::string_view meaning;
};

// File keywords first, then numeric keywords, each in the order a parameter file usually has them.
std::span<const KeywordHelp> keyword_help();

// The usage lines of the command line.
std::string usage_text();
// "gmatrix --help": the usage, the layout of a parameter file and every keyword.
std::string help_text();
// The keyword table of the README (Markdown).
std::string keyword_table_markdown();

}  // namespace gm
