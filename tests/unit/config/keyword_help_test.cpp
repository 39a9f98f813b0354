// The keyword table is the one description of the parameter file: the help text shows every
// keyword with its default, the accepted values it states are the ones the run plan enforces,
// and the keyword table of docs/keywords.md is exactly the table made from it.

#include "config/keyword_help.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/keyword_table.hpp"
#include "config/loader.hpp"
#include "config/run_plan.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

TEST(KeywordHelp, HelpTextHasEveryKeywordWithItsDefault) {
  const std::string help = parameter_file_help();
  for (const Keyword& k : keyword_table()) {
    // The keyword starts a line, followed by its default on that line or (a long default) alone.
    std::string line_start = "\n";
    line_start += k.keyword;
    const std::size_t at = help.find(line_start + ' ');
    const std::size_t alone = help.find(line_start + '\n');
    ASSERT_TRUE(at != std::string::npos || alone != std::string::npos) << k.keyword;
    const std::size_t start = at != std::string::npos ? at : alone;
    const std::size_t end = help.find("\n$", start + 1);
    EXPECT_NE(help.substr(start, end - start).find(k.shown_default), std::string::npos)
        << k.keyword;
  }
  // No line is wider than a terminal of 100 columns.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
}

std::optional<long> whole_number(std::string_view text) {
  long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// The values an "accepted" text states: the ones inside and the ones just outside. Texts that
// state no bound (a type, or values of which any other is taken as well) give none outside.
struct Stated {
  bool understood = false;
  std::vector<std::string> inside;
  std::vector<std::string> outside;
};

Stated stated(std::string_view accepted, bool real) {
  Stated s;
  for (std::string_view free :
       {"file name", "prefix", "real", "integer", "1, 2, 5, other", "0, 1 (other: 0)"}) {
    if (accepted == free) {
      s.understood = true;
      s.inside = real ? std::vector<std::string>{"-7.5", "0", "7.5"}
                      : std::vector<std::string>{"-7", "0", "2", "7"};
      return s;
    }
  }
  auto bound = [&](std::string_view suffix) -> std::optional<long> {
    if (!accepted.ends_with(suffix)) return std::nullopt;
    return whole_number(accepted.substr(0, accepted.size() - suffix.size()));
  };
  if (accepted.starts_with("above ")) {
    if (const auto low = whole_number(accepted.substr(6))) {
      s = {true,
           {std::to_string(*low) + ".5", std::to_string(*low + 1000)},
           {std::to_string(*low), std::to_string(*low - 1)}};
    }
  } else if (const auto low = bound(" or more")) {
    s = {true, {std::to_string(*low), std::to_string(*low + 1000)}, {std::to_string(*low - 1)}};
  } else if (const auto high = bound(" or less")) {
    s = {true, {std::to_string(*high - 1000), std::to_string(*high)}, {std::to_string(*high + 1)}};
  } else if (const std::size_t to = accepted.find(" to "); to != std::string_view::npos) {
    const auto low = whole_number(accepted.substr(0, to));
    const auto high = whole_number(accepted.substr(to + 4));
    if (low && high) {
      s = {true,
           {std::to_string(*low), std::to_string(*high)},
           {std::to_string(*low - 1), std::to_string(*high + 1)}};
    }
  } else {
    // A list of whole numbers, each accepted, with none between them left out.
    std::vector<long> listed;
    for (std::size_t k = 0; k <= accepted.size();) {
      const std::size_t end = std::min(accepted.find(", ", k), accepted.size());
      const auto v = whole_number(accepted.substr(k, end - k));
      if (!v || (!listed.empty() && *v != listed.back() + 1)) return s;
      listed.push_back(*v);
      k = end + 2;
    }
    s.understood = true;
    for (long v : listed) s.inside.push_back(std::to_string(v));
    s.outside = {std::to_string(listed.front() - 1), std::to_string(listed.back() + 1)};
  }
  return s;
}

// The run plan's rejection of keyword's own value, if any ("\"$KEY\" is 7; accepted values: ..."):
// a value may still be refused in combination with another setting ("$AGSCALE" 2 without
// "$FREQMETHOD" 10).
// The ranges are those of the setting: a value line of a keyword that adds 0.1 before it
// truncates toward zero sets -1 when it holds -1.5 (-1 sets 0).
std::optional<std::string> rejection(const Keyword& k, const std::string& value) {
  const bool negative_whole =
      k.integer != nullptr && value.starts_with('-') && value.find('.') == std::string::npos;
  const std::string line =
      k.conversion == Conversion::PlusTenthTrunc && negative_whole ? value + ".5" : value;
  const std::string par = "%PARSTART\n" + std::string(k.keyword) + "\n" + line + "\n";
  try {
    make_run_plan(load_settings(LineSource::from_text("par.dat", par)));
  } catch (const Error& e) {
    const std::string own = "\"" + std::string(k.keyword) + "\" is ";
    if (std::string(e.what()).find(own) != std::string::npos) return e.what();
  }
  return std::nullopt;
}

// --help states only ranges the run plan enforces: the values it names are taken and the ones just
// beyond its bounds are refused; where it states a type, any value of the type is taken.
TEST(KeywordHelp, StatedRangesAreTheEnforcedOnes) {
  for (const Keyword& k : keyword_table()) {
    if (k.is_file()) continue;
    const Stated s = stated(k.accepted, k.real != nullptr);
    ASSERT_TRUE(s.understood) << k.keyword << ": accepted values \"" << k.accepted
                              << "\" in a form this test does not check";
    for (const std::string& v : s.inside) {
      const auto refused = rejection(k, v);
      EXPECT_FALSE(refused) << k.keyword << " " << v << " within \"" << k.accepted
                            << "\" is refused: " << *refused;
    }
    for (const std::string& v : s.outside) {
      EXPECT_TRUE(rejection(k, v))
          << k.keyword << " " << v << " outside \"" << k.accepted << "\" is taken";
    }
  }
}

// docs/keywords.md holds the table between two marker lines. On a difference, paste the table
// printed below between them, or run this test with GM_UPDATE_GOLDEN=1 in the environment, which
// writes it there (review the diff before committing it).
TEST(KeywordHelp, KeywordPageTableIsTheGeneratedOne) {
  const std::string path = std::string(GM_TEST_DATA) + "/../../docs/keywords.md";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "docs/keywords.md not found";
  std::stringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  const std::string begin = "<!-- keyword table: generated from src/config/keyword_table.cpp -->\n";
  const std::string end = "<!-- end of keyword table -->";
  const std::size_t from = page.find(begin);
  const std::size_t to = page.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string table = page.substr(from + begin.size(), to - from - begin.size());
  if (const char* update = std::getenv("GM_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary)
        << page.substr(0, from + begin.size()) << keyword_table_markdown() << page.substr(to);
    return;
  }
  EXPECT_EQ(table, keyword_table_markdown()) << "docs/keywords.md table to paste:\n"
                                             << keyword_table_markdown();
}

}  // namespace
}  // namespace gm
