// The parent-progeny check and the checks of G through whole runs on the fixture with planted
// faults (tests/data/e2e/qc/make_fixture.py): A045's recorded sire A029 is not its sire; A061 is
// A020 again, genotyped at 60 % of the markers.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

constexpr const char* kFiles =
    "$MAPFILE\nmap.dat\n$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$PEDIGREEFILE\npedigree.dat\n"
    "$GMATRIXFILE\ng.txt\n";
constexpr const char* kNumbers = "$DATATYPE\n2\n$MISSGENOTYPE\n9\n$OUT_GMATRIX\n1\n";

void prepare(const Workdir& dir, const std::string& qc) {
  dir.copy_fixture("e2e/qc");
  dir.write("par.dat", std::string(kFiles) + "%PARSTART\n" + kNumbers + qc);
}

// The lines of the log from the first that starts with first to the timing line that ends the
// step, timings masked.
std::string block_of(const std::string& log, const std::string& first) {
  std::istringstream in(mask_timings(log));
  std::string out;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" " + first, 0) == 0) inside = true;
    if (!inside) continue;
    out += line + "\n";
    if (line.find("Time used for") != std::string::npos) break;
  }
  return out;
}

// The number at the end of the log line that starts with label.
long count_after(const std::string& log, const std::string& label) {
  const std::size_t at = log.find(" " + label);
  if (at == std::string::npos) return -1;
  const std::size_t end = log.find('\n', at);
  return std::stol(log.substr(at + 1 + label.size(), end - at - 1 - label.size()));
}

TEST(QcChecks, SwappedSireDuplicateAndGAgainstA22) {
  Workdir dir;
  prepare(dir, "$PPCHECK\n1\n$GCHECK\n1\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  // The swapped sire, and no true pair: its rate is far above the rate of genotyping errors.
  EXPECT_EQ(count_after(r.log, "pairs with a conflict rate above 0.01"), 1) << r.log;
  EXPECT_NE(r.log.find("  A045 (45) and its sire A029 (29): "), std::string::npos) << r.log;
  EXPECT_GT(count_after(r.log, "number of genotyped parent-progeny pairs checked"), 90);
  // The duplicate under two IDs despite its 60 % call rate, and only it.
  EXPECT_EQ(count_after(r.log,
                        "pairs with G_ij / sqrt(G_ii G_jj) over common markers above 0.95 "
                        "(possible duplicates)"),
            1)
      << r.log;
  EXPECT_NE(r.log.find("  A020 (20) and A061 (61): G "), std::string::npos) << r.log;
  for (const char* line : {"G against A22 (the pedigree relationships of the genotyped animals)",
                           " mean diagonal of A22 ", " mean off-diagonal of G ",
                           " regression of G on A22, off-diagonals: slope ",
                           " regression of G on A22, diagonals: intercept ",
                           " correlation of G and A22 over these pairs ",
                           " principal component 2 of G: share of the trace "}) {
    EXPECT_NE(r.log.find(line), std::string::npos) << line;
  }
  EXPECT_GT(count_after(r.log, "off-diagonal pairs with A22 >= 0.02"), 0);
  EXPECT_EQ(r.log.find("NaN"), std::string::npos);
  // The checks come between the product and the summary.
  EXPECT_LT(r.log.find("calculate MxM'"), r.log.find("Checks of G as the product makes it"));
  EXPECT_LT(r.log.find("Checks of G as the product makes it"),
            r.log.find("number of animal in pedigree file"));
}

// A pedigree of founders only: no pair is related, so there is no correlation and no regression
// over the off-diagonals, and the log says so instead of printing NaN.
TEST(QcChecks, NoRelatedPairsSaysSo) {
  Workdir dir;
  prepare(dir, "$GCHECK\n1\n$PPCHECK\n1\n");
  std::string founders;
  for (int a = 1; a <= 60; ++a) founders += std::to_string(a) + " 0 0\n";
  dir.write("pedigree.dat", founders);
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  EXPECT_NE(r.log.find(" No pair of animals has A22 >= 0.02: the correlation of G and A22 over "
                       "related pairs is not computed"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find(" A22 does not vary over the off-diagonals: no regression of G on A22 "
                       "over them"),
            std::string::npos);
  EXPECT_EQ(count_after(r.log, "off-diagonal pairs with A22 >= 0.02"), 0);
  EXPECT_EQ(count_after(r.log, "number of genotyped parent-progeny pairs checked"), 0);
  EXPECT_EQ(r.log.find("NaN"), std::string::npos);
}

// Without a pedigree the checks of G run alone: no comparison with A22.
TEST(QcChecks, WithoutPedigreeNoA22Lines) {
  Workdir dir;
  dir.copy_fixture("e2e/qc");
  std::string files = kFiles;
  files.replace(files.find("$PEDIGREEFILE\npedigree.dat\n"), 26, "");
  dir.write("par.dat", files + "%PARSTART\n" + kNumbers + "$GCHECK\n1\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  EXPECT_NE(r.log.find("  A020 (20) and A061 (61): G "), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("A22"), std::string::npos);
  EXPECT_EQ(r.log.find("Parent-progeny"), std::string::npos);
}

// The parent-progeny check in each part of a split run gives the lines of the whole run.
TEST(QcChecks, ParentProgenyInPartsAsInTheWholeRun) {
  Workdir whole;
  prepare(whole, "$PPCHECK\n1\n");
  const RunResult w = whole.run();
  ASSERT_EQ(w.exit_code, 0) << w.log << w.err;
  const std::string want = block_of(w.log, "Parent-progeny check:");
  ASSERT_NE(want.find("A045 (45) and its sire A029 (29)"), std::string::npos) << w.log;
  for (const char* part : {"1/2", "2/2"}) {
    SCOPED_TRACE(part);
    Workdir dir;
    prepare(dir, "$PPCHECK\n1\n");
    const RunResult r = dir.run(std::string("--part ") + part);
    ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
    EXPECT_EQ(block_of(r.log, "Parent-progeny check:"), want);
  }
}

// A part cannot read all of G: the checks of G are refused before any input is read.
TEST(QcChecks, GCheckInAPartIsRefusedBeforeReading) {
  Workdir dir;
  prepare(dir, "$GCHECK\n1\n");
  std::remove((dir.path() + "/marker.dat").c_str());
  const RunResult r = dir.run("--part 1/2");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot make the checks of G (\"$GCHECK\" 1)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("marker.dat"), std::string::npos) << r.err;
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".part_"), std::string::npos) << f;
}

}  // namespace
}  // namespace gm::e2e
