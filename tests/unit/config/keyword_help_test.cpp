// The keyword help is the one description of the parameter file: it covers every keyword the
// loader knows, and the README's keyword table is exactly the table made from it.

#include "config/keyword_help.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/keywords.hpp"

namespace gm {
namespace {

TEST(KeywordHelp, DescribesEveryKeywordOnce) {
  std::set<std::string> known;
  for (const auto& k : kFileKeywords) known.emplace(k.keyword);
  for (const auto& k : kNumericKeywords) known.emplace(k.keyword);
  std::set<std::string> described;
  for (const KeywordHelp& h : keyword_help()) {
    EXPECT_TRUE(described.emplace(h.keyword).second) << "described twice: " << h.keyword;
    EXPECT_FALSE(h.fallback.empty() || h.accepted.empty() || h.meaning.empty()) << h.keyword;
  }
  EXPECT_EQ(described, known);
}

TEST(KeywordHelp, HelpTextHasEveryKeywordWithItsDefault) {
  const std::string help = help_text();
  EXPECT_EQ(help.rfind(usage_text(), 0), 0u);
  for (const KeywordHelp& h : keyword_help()) {
    // The keyword starts a line, followed by its default on that line or (a long default) alone.
    std::string line_start = "\n";
    line_start += h.keyword;
    const std::size_t at = help.find(line_start + ' ');
    const std::size_t alone = help.find(line_start + '\n');
    ASSERT_TRUE(at != std::string::npos || alone != std::string::npos) << h.keyword;
    const std::size_t start = at != std::string::npos ? at : alone;
    const std::size_t end = help.find("\n$", start + 1);
    EXPECT_NE(help.substr(start, end - start).find(h.fallback), std::string::npos) << h.keyword;
  }
  // No line is wider than a terminal of 100 columns.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
}

// The README holds the table between two marker lines. On a difference, paste the table printed
// below between them.
TEST(KeywordHelp, ReadmeTableIsTheGeneratedOne) {
  std::ifstream in(std::string(GM_TEST_DATA) + "/../../README.md");
  ASSERT_TRUE(in) << "README.md not found";
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::string begin = "<!-- keyword table: generated from src/config/keyword_help.cpp -->\n";
  const std::string end = "<!-- end of keyword table -->";
  const std::size_t from = readme.find(begin);
  const std::size_t to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string table = readme.substr(from + begin.size(), to - from - begin.size());
  EXPECT_EQ(table, keyword_table_markdown()) << "README table to paste:\n"
                                             << keyword_table_markdown();
}

}  // namespace
}  // namespace gm
