// The sparse A-inverse file ("$OUT_AINVERSE" 1): its records against Henderson's rules worked by
// hand, the same file from a part of a split run, and its place among the outputs of a run that
// fails later.

#include <gtest/gtest.h>

#include <cmath>

#include "harness.hpp"

namespace gm::e2e {
namespace {

std::string par_with(const std::string& files, const std::string& numbers) {
  return files + read_file(test_data("e2e/small/par.dat")) + numbers;
}

const std::string kFiles = "$PEDIGREEFILE\npedigree.dat\n";

// A-inverse of the pedigree of e2e/small by hand. Mendelian sampling variances: 1 for the
// founders 105, 201, 202, 203; 1/2 for 101 and 102 (201 x 202), 103 (101 x 203) and 104 (101 x
// 102, both not inbred); 107 has the one parent 104, inbred with F = 1/4, listed after it:
// 3/4 - 1/16 = 11/16. Each animal adds 1/d to itself, -1/(2d) with each parent, 1/(4d) to each
// parent and between the two.
struct Element {
  const char* row;
  const char* col;
  double value;
};
const double kD107 = 11.0 / 16.0;
const Element kHand[] = {
    {"101", "101", 2 + 0.5 + 0.5},  // itself, and one quarter of 1/d of 103 and of 104
    {"102", "101", 0.5},            // mates: 104
    {"102", "102", 2 + 0.5},
    {"103", "101", -1},
    {"103", "103", 2},
    {"104", "101", -1},
    {"104", "102", -1},
    {"104", "104", 2 + 0.25 / kD107},
    {"105", "105", 1},
    {"107", "104", -0.5 / kD107},
    {"107", "107", 1 / kD107},
    {"201", "101", -1},
    {"201", "102", -1},
    {"201", "201", 1 + 0.5 + 0.5},
    {"202", "101", -1},
    {"202", "102", -1},
    {"202", "201", 1},  // mates: 101 and 102
    {"202", "202", 2},
    {"203", "101", 0.5},  // mates: 103
    {"203", "103", -1},
    {"203", "203", 1.5},
};

TEST(AInverse, FileHoldsHendersonsValuesByHand) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with(kFiles, "$OUT_AINVERSE\n1\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_NE(r.log.find(" Require for output of sparse inverse of A                       1\n"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find(" Output-inv_A (sparse)=   ainverse.txt "), std::string::npos) << r.log;
  const std::size_t at = r.log.find(" Sparse inverse of A: animals, nonzero elements (lower)");
  ASSERT_NE(at, std::string::npos) << r.log;
  EXPECT_EQ(tokens(r.log.substr(at, r.log.find('\n', at) - at)),
            (std::vector<std::string>{"Sparse", "inverse", "of", "A:", "animals,", "nonzero",
                                      "elements", "(lower)", "9", "21"}));
  EXPECT_NE(r.log.find(" Time used for sparse inverse of A "), std::string::npos) << r.log;

  const std::string text = dir.read("ainverse.txt");
  const std::string ldet = text.substr(0, text.find('\n'));
  ASSERT_EQ(ldet.rfind("!LDET ", 0), 0u) << ldet;
  EXPECT_NEAR(std::stod(ldet.substr(6)), 4 * std::log(0.5) + std::log(kD107), 1e-14);
  const std::vector<std::string> t = tokens(text.substr(text.find('\n') + 1));
  ASSERT_EQ(t.size(), 3 * std::size(kHand));
  for (std::size_t k = 0; k < std::size(kHand); ++k) {
    EXPECT_EQ(t[3 * k], kHand[k].row) << "record " << k + 1;
    EXPECT_EQ(t[3 * k + 1], kHand[k].col) << "record " << k + 1;
    EXPECT_NEAR(std::stod(t[3 * k + 2]), kHand[k].value, 1e-15) << "record " << k + 1;
  }
  // Values that are exact in binary are written as short as they read.
  EXPECT_NE(text.find("\n101 101 3\n102 101 0.5\n"), std::string::npos) << text;
}

// Without the keyword, nothing of it: no echo line, no file, no log line, and the pedigree is
// not read at all.
TEST(AInverse, NotAskedLeavesTheRunAsItWas) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with(kFiles, "$OUT_GMATRIX\n1\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(r.log.find("inverse of A"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("inv_A (sparse)"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("number of animal in pedigree file                                      0"),
            std::string::npos)
      << r.log;
  EXPECT_FALSE(dir.exists("ainverse.txt"));
}

// A part of a split run writes the whole file under its part name, the file of the whole run.
TEST(AInverse, PartWritesTheFileOfTheWholeRun) {
  const std::string par = par_with(kFiles, "$OUT_GMATRIX\n1\n$OUT_AINVERSE\n1\n");
  Workdir whole;
  whole.copy_fixture("e2e/small");
  whole.write("par.dat", par);
  const RunResult w = whole.run();
  ASSERT_EQ(w.exit_code, 0) << w.log;
  Workdir part;
  part.copy_fixture("e2e/small");
  part.write("par.dat", par);
  const RunResult p = part.run("--part 2/3");
  ASSERT_EQ(p.exit_code, 0) << p.log;
  EXPECT_EQ(part.read("ainverse.txt.part_3_2"), whole.read("ainverse.txt"));
  EXPECT_FALSE(part.exists("ainverse.txt"));
  // It is no row block of G: the parts' logs do not give it to the merge.
  EXPECT_EQ(p.log.find("Part file ainverse.txt"), std::string::npos) << p.log;
}

// A run that fails after the file was written names it among its outputs.
TEST(AInverse, FailedRunNamesItAmongTheOutputsWritten) {
  Workdir dir;
  dir.write("marker.dat", "X1 0\nX2 1\nX3 2\n");
  dir.write("id.dat", "X1 11 1\nX2 12 1\nX3 13 1\n");
  dir.write("map.dat", "m1 1 1.0\n");
  dir.write("ped.dat", "11 0 0\n12 0 0\n13 11 12\n");
  dir.write("ginv.txt", "earlier run\n");
  dir.write("par.dat",
            "$PEDIGREEFILE\nped.dat\n$AINVERSEFILE\nainv.txt\n$IGMATRIXFILE\nginv.txt\n%PARSTART\n"
            "$DATATYPE\n2\n$DIAG_ADD\n0\n$OUT_IGMATRIX\n1\n$OUT_AINVERSE\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(" outputs written before the error: ainv.txt\n"), std::string::npos)
      << r.log;
  EXPECT_FALSE(dir.exists("ginv.txt"));
  EXPECT_EQ(dir.read("ainv.txt").substr(0, 6), "!LDET ");
}

}  // namespace
}  // namespace gm::e2e
