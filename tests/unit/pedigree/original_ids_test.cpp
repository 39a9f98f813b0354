// A pedigree in the users' own IDs: numbered parents first whatever the line order, with the
// parents that have no line of their own as founders, and errors that name the line and the IDs.

#include "pedigree/original_ids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error.hpp"

namespace gm {
namespace {

NumberedPedigree numbered(const std::string& text, const std::string& unknown = "0") {
  return read_numbered_pedigree(LineSource::from_text("ped.txt", text),
                                {.unknown = unknown_codes(unknown)});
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

// A .fam: IID father mother read as animal sire dam (0 unknown), sex and phenotype ignored; the
// numbers are those of the same lines as a plain pedigree.
TEST(OriginalIds, FamLayoutNumbersAsThePlainLinesDo) {
  const NumberedPedigree fam = read_numbered_pedigree(
      LineSource::from_text("x.fam",
                            "F1 c a b 1 -9\nF1 a 0 0 1 -9\n\nF1 d c x 2 1.5\nF1 b 0 0 2 -9\n"),
      {.layout = PedigreeLayout::Fam});
  const NumberedPedigree plain = numbered("c a b\na 0 0\nd c x\nb 0 0\n");
  EXPECT_EQ(lines_of(fam), lines_of(plain));
  EXPECT_EQ(fam.ids.original, plain.ids.original);
  try {
    read_numbered_pedigree(LineSource::from_text("x.fam", "F1 a 0 0 1 -9\nF1 b a\n"),
                           {.layout = PedigreeLayout::Fam});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "line 2 of x.fam: 3 items found, 4 expected (family ID, animal ID, father, mother)");
  }
}

// A spreadsheet's pedigree: empty fields and every code of "$UNKNOWN_PARENT" are unknown parents,
// and a header line is passed over when the file is said to have one.
TEST(OriginalIds, EmptyFieldsAndSeveralUnknownCodes) {
  EXPECT_EQ(unknown_codes("0 NA"), (std::vector<std::string>{"0", "NA"}));
  EXPECT_EQ(unknown_codes("0,NA"), (std::vector<std::string>{"0", "NA"}));
  const std::string text = "id,sire,dam\nA1,,\r\nA2 , 0 ,\nA3,A1,A2\nA4,NA,A3\n";
  const NumberedPedigree p = read_numbered_pedigree(LineSource::from_text("ped.csv", text),
                                                    {.unknown = {"0", "NA"}, .header = true});
  EXPECT_EQ(lines_of(p), (std::vector<std::string>{"A1 - -", "A2 - -", "A3 A1 A2", "A4 - A3"}));
  EXPECT_TRUE(p.pedigree.warnings.empty());
}

// The warnings of a pedigree that reads but was probably not meant so: the header read as an
// animal, an unknown-parent code the run was not told of, a sire that is also the dam.
TEST(OriginalIds, WarnsOfHeaderUnknownCodesAndSelfing) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;  // pieces of the one warning; none: no warning
  };
  const std::vector<Case> cases = {
      {"animal,sire,dam\nA1,0,0\nA2,A1,0\n",
       {"line 1 of ped.txt ('animal' 'sire' 'dam') looks like a header", "\"$PEDIGREE_HEADER\" 1"}},
      // A first line of real animals is no header, even with column-like names.
      {"calf sire dam\nsire 0 0\ndam 0 0\n", {}},
      {"A1 NA NA\nA2 NA NA\nA3 A1 A2\n",
       {"parent 'NA' has no line of its own and is the sire or dam of 2 animals",
        "add it to \"$UNKNOWN_PARENT\" (now '0')"}},
      // Not a code, but both sire and dam of every founder.
      {"A1 UNK UNK\nA2 UNK UNK\nA3 A1 A2\n", {"parent 'UNK' has no line of its own"}},
      // A sire without a line of its own, of every founder: a popular bull, no warning.
      {"A1 BULL 0\nA2 BULL 0\nA3 A1 A2\n", {}},
      {"P1 0 0\nS1 P1 P1\nS2 S1 S1\n",
       {"ped.txt: 2 animals have one animal as both sire and dam, on lines 2 ('P1'), 3 ('S1')",
        "right for selfed plants"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> w = numbered(c.text).pedigree.warnings;
    ASSERT_EQ(w.size(), c.parts.empty() ? 0u : 1u) << (w.empty() ? "" : w[0]);
    for (const std::string& part : c.parts) {
      EXPECT_NE(w[0].find(part), std::string::npos) << w[0];
    }
  }
}

// PLINK's animals are pairs of family and animal ID, and parents are of the animal's family: two
// families that use one animal ID hold two animals, named "FAMILY_ID" in the files, and the
// animal ID alone finds an animal only where one family uses it.
TEST(OriginalIds, FamAnimalsArePairsOfFamilyAndAnimalId) {
  const NumberedPedigree shared = read_numbered_pedigree(
      LineSource::from_text("x.fam",
                            "F0 1 0 0\nF0 2 0 0\nF0 3 1 2\nF1 1 0 0\nF1 3 1 0\nF1 4 0 0\n"),
      {.layout = PedigreeLayout::Fam});
  EXPECT_EQ(lines_of(shared), (std::vector<std::string>{"F0_1 - -", "F0_2 - -", "F0_3 F0_1 F0_2",
                                                        "F1_1 - -", "F1_3 F1_1 -", "F1_4 - -"}));
  EXPECT_TRUE(shared.pedigree.warnings.empty());
  EXPECT_EQ(shared.ids.find(fam_key("F1", "3")), 5);
  EXPECT_EQ(shared.ids.find("3"), PedigreeIds::kAmbiguous);
  EXPECT_EQ(shared.ids.find("4"), 6);
  const NumberedPedigree own = read_numbered_pedigree(
      LineSource::from_text("y.fam", "F0 a 0 0\nF1 b 0 0\n"), {.layout = PedigreeLayout::Fam});
  EXPECT_EQ(own.ids.original, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(own.ids.find("b"), 2);
}

}  // namespace
}  // namespace gm
