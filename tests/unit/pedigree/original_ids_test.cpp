// A pedigree in the users' own IDs: numbered parents first whatever the line order, with the
// parents that have no line of their own as founders, and errors that name the line and the IDs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pedigree/original_ids.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

NumberedPedigree numbered(const std::string& text, const std::string& unknown = "0") {
  return read_numbered_pedigree(LineSource::from_text("ped.txt", text), unknown);
}

// "animal sire dam" of every line in original IDs, "-" for an unknown parent.
std::vector<std::string> lines_of(const NumberedPedigree& p) {
  std::vector<std::string> out;
  const auto name = [&](std::int64_t n) {
    return n == 0 ? std::string("-") : p.ids.original[static_cast<std::size_t>(n - 1)];
  };
  for (std::int32_t i = 0; i < p.pedigree.npdg(); ++i) {
    EXPECT_EQ(p.pedigree.animal[i], i + 1);
    // Parents before offspring.
    EXPECT_LT(p.pedigree.sire[i], p.pedigree.animal[i]);
    EXPECT_LT(p.pedigree.dam[i], p.pedigree.animal[i]);
    out.push_back(name(p.pedigree.animal[i]) + " " + name(p.pedigree.sire[i]) + " " +
                  name(p.pedigree.dam[i]));
  }
  return out;
}

TEST(OriginalIds, NumberParentsFirstWithFoundersForParentsWithoutLines) {
  struct Case {
    std::string text, unknown;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Offspring first; the parents of the first line have no line of their own.
      {"calf BULL-1 cow.7\ncow.7 NA NA\n", "NA", {"cow.7 - -", "BULL-1 - -", "calf BULL-1 cow.7"}},
      // Tabs, commas and a Windows line end; a dot for unknown; a repeated line.
      {"x1,.,.\r\nx2\tx1\t.\nx2 x1 .\n\n", ".", {"x1 - -", "x2 x1 -"}},
      // Items after the third are passed over; 0 is the default code.
      {"b a 0 1999 herd\na 0 0\n", "0", {"a - -", "b a -"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NumberedPedigree p = numbered(c.text, c.unknown);
    EXPECT_EQ(lines_of(p), c.expected);
    for (std::size_t k = 0; k < p.ids.original.size(); ++k) {
      EXPECT_EQ(p.ids.find(p.ids.original[k]), static_cast<std::int64_t>(k + 1));
    }
  }
  EXPECT_EQ(numbered("x1 . .\nx2 x1 .\nx2 x1 .\n", ".").pedigree.warnings.size(), 1u);
  EXPECT_EQ(numbered("a 0 0\n").ids.find("nobody"), 0);
}

TEST(OriginalIds, ErrorsNameTheLineAndTheIds) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;  // pieces of the message
  };
  const std::vector<Case> cases = {
      {"a 0 0\nb a\n", {"line 2 of ped.txt", "2 items found, 3 expected"}},
      {"a 0 0\n0 a a\n", {"line 2 of ped.txt", "the unknown-parent code"}},
      {"a 0 0\nb a 0\nb 0 a\n", {"line 3 of ped.txt", "'b'", "line 2 gives it sire 'a'"}},
      {"a c 0\nb a 0\nc b 0\nd c 0\n",
       {"its own ancestor", "'a' (line 1) -> 'c' (line 3) -> 'b' (line 2) -> 'a'"}},
      {"a a 0\n", {"'a' is its own ancestor", "'a' (line 1) -> 'a'"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      numbered(c.text);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      for (const std::string& part : c.parts) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
      }
    }
  }
}

// A .fam: the family ID passed over, IID father mother read as animal sire dam (0 unknown), sex and
// phenotype ignored; the numbers are those of the same lines as a plain pedigree.
TEST(OriginalIds, FamLayoutNumbersAsThePlainLinesDo) {
  const NumberedPedigree fam = read_numbered_pedigree(
      LineSource::from_text("x.fam",
                            "F1 c a b 1 -9\nF1 a 0 0 1 -9\n\nF2 d c x 2 1.5\nF1 b 0 0 2 -9\n"),
      "0", PedigreeLayout::Fam);
  const NumberedPedigree plain = numbered("c a b\na 0 0\nd c x\nb 0 0\n");
  EXPECT_EQ(lines_of(fam), lines_of(plain));
  EXPECT_EQ(fam.ids.original, plain.ids.original);
  try {
    read_numbered_pedigree(LineSource::from_text("x.fam", "F1 a 0 0 1 -9\nF1 b a\n"), "0",
                           PedigreeLayout::Fam);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "line 2 of x.fam: 3 items found, 4 expected (family ID, animal ID, father, mother)");
  }
}

}  // namespace
}  // namespace gm
