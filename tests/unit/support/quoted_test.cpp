// How messages show an input item: control bytes escaped, length capped, nothing cut at a NUL.

#include "support/quoted.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gm {
namespace {

struct QuoteCase {
  const char* name;
  std::string value;
  std::string shown;
};

class Quoted : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quoted, ShowsTheItemEscapedAndCapped) {
  EXPECT_EQ(gm::quoted(GetParam().value), GetParam().shown);
}

const std::string k64(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Items, Quoted,
    ::testing::Values(
        QuoteCase{"plain", "X12", "'X12'"}, QuoteCase{"empty", "", "''"},
        QuoteCase{"nul_inside", std::string("AB\0CD", 5), "'AB\\0CD'"},
        QuoteCase{"line_ends_and_tab", "a\r\n\tb", "'a\\r\\n\\tb'"},
        QuoteCase{"escape_sequence", "\x1b[2J", "'\\x1B[2J'"},
        QuoteCase{"delete_byte", "a\x7f", "'a\\x7F'"},
        QuoteCase{"backslash_is_doubled", "a\\0", "'a\\\\0'"},
        QuoteCase{"utf8_kept", "K\xc3\xbch", "'K\xc3\xbch'"},
        QuoteCase{"exactly_the_cap", k64, "'" + k64 + "'"},
        QuoteCase{"one_past_the_cap", k64 + "b", "'" + k64 + "...(65 bytes)'"},
        // The cut never splits a character: the two-byte letter across the cap is left out whole.
        QuoteCase{"cut_at_character_boundary", std::string(63, 'a') + "\xc3\xbc" + "xyz",
                  "'" + std::string(63, 'a') + "...(68 bytes)'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Built here, not in the table: every process of the suite would build the table's 50 MB.
TEST(Quoted, FiftyMegabyteItemIsCut) {
  EXPECT_EQ(gm::quoted(std::string(50'000'000, 'Z')),
            "'" + std::string(64, 'Z') + "...(50,000,000 bytes)'");
}

TEST(Escaped, IsQuotedWithoutTheApostrophes) {
  EXPECT_EQ(escaped(std::string("a\0b", 3)), "a\\0b");
}

}  // namespace
}  // namespace gm
