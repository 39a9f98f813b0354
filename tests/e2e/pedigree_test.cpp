// The pedigree through whole runs: the A and A11 files, blending A11 into G, and scaling G to A.

#include <gtest/gtest.h>

#include <cmath>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

// A11 of the used animals of e2e/small (101, 102, 103, 104, 105, 107) from its pedigree by hand:
// 101 and 102 are full sibs, 103 = 101 x unrelated 203, 104 = 101 x 102 (inbred, 1.25), 105 a
// founder, and 107 = 104 x unknown, listed on the first line, before its sire.
const double kA11[6][6] = {{1, .5, .5, .75, 0, .375},    {.5, 1, .25, .75, 0, .375},
                           {.5, .25, 1, .375, 0, .1875}, {.75, .75, .375, 1.25, 0, .625},
                           {0, 0, 0, 0, 1, 0},           {.375, .375, .1875, .625, 0, 1}};

// The A11 file of kA11: a line per row of F6.3 fields.
std::string a11_file() {
  std::string text;
  char field[16];
  for (const auto& row : kA11) {
    for (const double v : row) {
      std::snprintf(field, sizeof field, "%6.3f", v);
      text += field;
    }
    text += "\n";
  }
  return text;
}

// The first line of the log that holds text.
std::string line_with(const std::string& log, const std::string& text) {
  const std::size_t at = log.find(text);
  if (at == std::string::npos) return "";
  const std::size_t start = log.rfind('\n', at) + 1;
  return log.substr(start, log.find('\n', at) - start);
}

// Moves the file keyword lines of extra in front of the separator.
std::string par_with_files(const std::string& files, const std::string& numbers) {
  return files + read_file(test_data("e2e/small/par.dat")) + numbers;
}

TEST(Pedigree, A11FileAndFullBlendGiveA11) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat",
            par_with_files("$PEDIGREEFILE\npedigree.dat\n$AMATRIXFILE11\na11.txt\n",
                           "$PROP_A_to_G\n1\n$DIAG_ADD\n0\n$OUT_AMATRIX11\n1\n$OUT_G_NXN\n1\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_NE(r.log.find(" Time used for A-matrix = "), std::string::npos);
  EXPECT_NE(r.log.find("number of animal in pedigree file                                      9"),
            std::string::npos)
      << r.log;

  EXPECT_EQ(dir.read("a11.txt"), a11_file());

  const std::vector<std::string> t = tokens(dir.read("g_nxn file not availbale"));
  ASSERT_EQ(t.size(), 6u * 7u);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(std::stod(t[i * 7 + 1 + j]), kA11[i][j], 1e-12);
  }
}

// The pedigree of e2e/small in original IDs: the genotyped animals under their marker-file IDs,
// the others under IDs of their own, unknown parents as dots, in the file's order (A7 before its
// sire A4). The run numbers it parents first and gives the A11 of the new-ID pedigree; a part of a
// split run writes the same ID map.
TEST(Pedigree, OriginalIdsGiveTheSameA11AndTheirIdMap) {
  const std::string pedigree =
      "A7 A4 .\nS201 . .\nD202 . .\nS203 . .\nA1 S201 D202\nA2 S201 D202\nA3 A1 S203\n"
      "A4 A1 A2\nA5 . .\n";
  const std::string map =
      "id number genotyped\nS201 1 0\nD202 2 0\nS203 3 0\nA1 4 1\nA2 5 1\nA3 6 1\nA4 7 1\n"
      "A7 8 1\nA5 9 1\n";
  std::string a11;
  for (const char* args : {"", "--part 1/2"}) {
    SCOPED_TRACE(args);
    Workdir dir;
    dir.copy_fixture("e2e/small");
    dir.write("ped.txt", pedigree);
    dir.write(
        "par.dat",
        par_with_files("$PEDIGREEFILE\nped.txt\n$UNKNOWN_PARENT\n.\n$AMATRIXFILE11\na11.txt\n",
                       "$PEDIGREE_IDS\n1\n$PROP_A_to_G\n1\n$DIAG_ADD\n0\n$OUT_GMATRIX\n1\n" +
                           std::string(*args ? "" : "$OUT_AMATRIX11\n1\n")));
    const RunResult r = dir.run(args);
    ASSERT_EQ(r.exit_code, 0) << r.log;
    EXPECT_NE(r.log.find("Pedigree in original IDs"), std::string::npos) << r.log;
    EXPECT_EQ(dir.read("pedigree_map.txt" + std::string(*args ? ".part_2_1" : "")), map);
    if (*args) continue;
    EXPECT_EQ(dir.read("a11.txt"), a11_file());
  }
}

// "$OUT_IDS" 1: every file that names animals by new ID names them by original ID instead, in the
// same 22-column field: the marker-file IDs for the rows of G, M and A11, the pedigree's own IDs
// for the A file. The files are those of "$OUT_IDS" 0 with each ID field replaced.
TEST(Pedigree, OriginalIdsInTheOutputFiles) {
  const std::string files =
      "$PEDIGREEFILE\nped.txt\n$UNKNOWN_PARENT\n.\n$GMATRIXFILE\ng.txt\n"
      "$G_NXNFILE\ngn.txt\n$M_FILE\nm.txt\n$AMATRIXFILE\na.txt\n"
      "$AMATRIXFILE11\na11.txt\n";
  const std::string numbers =
      "$PEDIGREE_IDS\n1\n$PROP_A_to_G\n0.5\n$OUT_GMATRIX\n1\n$OUT_G_NXN\n1\n$OUT_M\n1\n"
      "$OUT_AMATRIX\n1\n$OUT_AMATRIX11\n1\n$A_TRIANGULAR\n1\n";
  const std::vector<std::string> names = {"g.txt", "gn.txt", "m.txt", "a.txt", "a11.txt"};
  std::vector<std::string> by_number, by_name;
  for (const char* out_ids : {"0", "1"}) {
    Workdir dir;
    dir.copy_fixture("e2e/small");
    dir.write("ped.txt",
              "A7 A4 .\nS201 . .\nD202 . .\nS203 . .\nA1 S201 D202\nA2 S201 D202\n"
              "A3 A1 S203\nA4 A1 A2\nA5 . .\n");
    dir.write("par.dat", par_with_files(files, numbers + "$OUT_IDS\n" + out_ids + "\n"));
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_code, 0) << r.log;
    for (const std::string& f : names)
      (*out_ids == '0' ? by_number : by_name).push_back(dir.read(f));
  }
  auto field = [](const std::string& id) { return std::string(22 - id.size(), ' ') + id; };
  auto renamed = [&](std::string text,
                     const std::vector<std::pair<std::string, std::string>>& ids) {
    for (const auto& [from, to] : ids) {
      for (std::size_t at = text.find(field(from)); at != std::string::npos;
           at = text.find(field(from), at + 22)) {
        text.replace(at, 22, field(to));
      }
    }
    return text;
  };
  const std::vector<std::pair<std::string, std::string>> genotyped = {
      {"101", "A1"}, {"102", "A2"}, {"103", "A3"}, {"104", "A4"}, {"105", "A5"}, {"107", "A7"}};
  const std::vector<std::pair<std::string, std::string>> pedigree = {
      {"1", "S201"}, {"2", "D202"}, {"3", "S203"}, {"4", "A1"}, {"5", "A2"},
      {"6", "A3"},   {"7", "A4"},   {"8", "A7"},   {"9", "A5"}};
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_NE(by_name[k], by_number[k]);
    EXPECT_EQ(by_name[k], renamed(by_number[k], names[k] == "a.txt" ? pedigree : genotyped));
  }
}

TEST(Pedigree, AFileHasOneLineOfSixColumnFieldsPerPedigreeLine) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with_files("$PEDIGREEFILE\npedigree.dat\n$AMATRIXFILE\na.txt\n",
                                      "$OUT_AMATRIX\n1\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::string a = dir.read("a.txt");
  // Line order of the pedigree file: 107 first; its row holds A(107, 104) = 0.625 in column 8.
  const std::string first = a.substr(0, a.find('\n'));
  EXPECT_EQ(first, " 1.000 0.250 0.250 0.000 0.375 0.375 0.188 0.625 0.000");
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 9);
  EXPECT_EQ(a.size(), 9u * 55u);
}

TEST(Pedigree, ScalingToAMapsTheMeansOfGOntoThoseOfA11) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with_files("$PEDIGREEFILE\npedigree.dat\n",
                                      "$AGSCALE\n1\n$DIAG_ADD\n0\n$OUT_G_NXN\n1\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  for (const char* label : {"mean diagonals of G matrix", "mean diagonals of A matrix",
                            "mean off-diagonals of G matrix", "mean off-diagonals of A matrix",
                            "Adjust factor b (regression)", "Adjust factor a (intercept)"}) {
    EXPECT_NE(r.log.find(std::string(" ") + label), std::string::npos) << label;
  }
  double adiag = 0, aoff = 0, gdiag = 0, goff = 0;
  const std::vector<std::string> t = tokens(dir.read("g_nxn file not availbale"));
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      (i == j ? adiag : aoff) += kA11[i][j];
      (i == j ? gdiag : goff) += std::stod(t[i * 7 + 1 + j]);
    }
  }
  EXPECT_NEAR(gdiag / 6, adiag / 6, 1e-12);
  EXPECT_NEAR(goff / 30, aoff / 30, 1e-12);
}

TEST(Pedigree, ScalingOverTheBasePopulationIgnoresIdsThatAreNoUsedAnimal) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("base.dat", "101\n104\n105\n999\n104\n");
  dir.write("par.dat", par_with_files("$PEDIGREEFILE\npedigree.dat\n$IDBASEFILE\nbase.dat\n",
                                      "$AGSCALE\n2\n$FREQMETHOD\n10\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_NE(r.log.find("base animals found:                     3"), std::string::npos) << r.log;
  // The A block of the three base animals 101, 104, 105: diagonal mean 3.25 / 3, off-diagonal
  // mean 1.5 / 6.
  EXPECT_EQ(line_with(r.log, "mean diagonals of A matrix"),
            " mean diagonals of A matrix                       1.08333333333333     ");
  EXPECT_EQ(line_with(r.log, "mean off-diagonals of A matrix"),
            " mean off-diagonals of A matrix                  0.250000000000000     ");
  EXPECT_NE(r.log.find("number of animals with genotype as base population"), std::string::npos);
}

struct BadPedigree {
  const char* text;
  const char* fragment;
};

class RejectedPedigree : public ::testing::TestWithParam<BadPedigree> {};

TEST_P(RejectedPedigree, StopsWithExitOneAndAMessage) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("pedigree.dat", GetParam().text);
  dir.write("par.dat", par_with_files("$PEDIGREEFILE\npedigree.dat\n",
                                      "$PROP_A_to_G\n0.5\n$OUT_GMATRIX\n1\n"));
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(GetParam().fragment), std::string::npos) << r.log;
  EXPECT_FALSE(dir.exists("gmatrix file not availbale"));
}

INSTANTIATE_TEST_SUITE_P(Faults, RejectedPedigree,
                         ::testing::Values(BadPedigree{"101 102 0\n102 101 0\n", "pedigree.dat"},
                                           BadPedigree{"101 0 0\n0 101 0\n", "line 2"},
                                           BadPedigree{"101 0 0\n102 x 0\n", "line 2"},
                                           BadPedigree{"101 0\n102 0 0\n", "line 1"}),
                         testing_support::NameBy<&BadPedigree::text>());

TEST(Pedigree, NeededButNotNamedStopsAtTheOpen) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", read_file(test_data("e2e/small/par.dat")) + "$OUT_AMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("pedigree file not availbale"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace gm::e2e
