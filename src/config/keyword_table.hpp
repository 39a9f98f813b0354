#pragma once
// Every keyword of the parameter file, declared once: the setting it sets, its default, what
// "gmatrix --help" and docs/keywords.md say of it, and how the echo shows it. The loader, the echo,
// the help text and the keyword table of docs/keywords.md are all made from this table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.hpp"

namespace gm {

// How a numeric value line becomes a setting.
enum class Conversion {
  AsRead,          // the double itself
  PlusTenthTrunc,  // single-precision 0.1 added, then truncated toward zero
  Trunc,           // truncated toward zero
};

inline constexpr int kFirstNumericRank = 101;

struct Keyword {
  std::string_view keyword;

  // The setting: a file keyword (above "%PARSTART") sets a file name, a numeric keyword (below
  // it) a real or an integer. Exactly one of the three members is set.
  std::string Settings::*file = nullptr;
  double Settings::*real = nullptr;
  std::int32_t Settings::*integer = nullptr;
  Conversion conversion = Conversion::AsRead;  // numeric keywords
  // A file keyword whose value line may hold several items, all kept (joined by one blank).
  bool several = false;

  // The default, of the member's type.
  std::string_view file_default = {};
  double real_default = 0.0;
  std::int32_t integer_default = 0;

  // "gmatrix --help" and docs/keywords.md: the default as shown, the accepted values (only ranges
  // that make_run_plan() enforces) and the meaning.
  std::string_view shown_default;
  std::string_view accepted;
  std::string_view meaning;

  // The echo: the label, padded to label_width (numeric lines; file lines are padded to 25),
  // and the place of the line in its block (numeric settings, then file names).
  std::string_view label;
  std::size_t label_width = 0;
  int echo_line = 0;
  // Whether the line is written (always when null) and, for a file keyword, the text shown in
  // place of the file name (the name itself when null).
  bool (*echoed)(const Settings&) = nullptr;
  std::string (*echo_text)(const Settings&) = nullptr;

  // The keywords an unknown keyword is nearest to are taken in this rank, so that a warning
  // names the one it always named: file keywords first (1 .. kFirstNumericRank - 1), then
  // numeric keywords (from kFirstNumericRank on), so that a new file keyword moves no numeric one.
  int match_rank = 0;

  constexpr bool is_file() const { return file != nullptr; }
};

// File keywords first, then numeric keywords, each in the order a parameter file usually has
// them (the order of "gmatrix --help" and of docs/keywords.md).
std::span<const Keyword> keyword_table();

// The entry of a file keyword (file_section) or numeric keyword; null when there is none.
const Keyword* find_keyword(std::string_view text, bool file_section);

}  // namespace gm
