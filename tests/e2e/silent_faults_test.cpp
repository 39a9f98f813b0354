// Mistakes in the inputs that once gave a result with exit status 0 now stop the run with a message
// on the log and one line on standard error.

#include <gtest/gtest.h>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

struct FaultCase {
  const char* name;
  const char* files;    // file keyword lines
  const char* numbers;  // numeric keyword lines
  const char* extra_file;
  const char* extra_text;
  const char* message;
};

class SilentFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SilentFault, StopsWithExitOneAndAMessage) {
  const FaultCase& c = GetParam();
  Workdir dir;
  dir.copy_fixture("e2e/small");
  if (*c.extra_file != '\0') dir.write(c.extra_file, c.extra_text);
  dir.write("par.dat", c.files + std::string("$GMATRIXFILE\ng.txt\n") +
                           read_file(test_data("e2e/small/par.dat")) + c.numbers +
                           "$OUT_GMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
  EXPECT_TRUE(r.err.starts_with("gmatrix: error: ")) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("g.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SilentFault,
    ::testing::Values(
        FaultCase{"BaseFileMatchesNoAnimal", "$IDBASEFILE\nbase.dat\n", "$FREQMETHOD\n10\n",
                  "base.dat", "999\n998\n", "no animal of the base-population file base.dat"},
        FaultCase{"FrequencyFileMatchesNoMarker", "$MAPBASEFILE\nfreq.dat\n", "$FREQMETHOD\n11\n",
                  "freq.dat", "x1 0.3\nx2 0.4\n", "gives a frequency between 0 and 1 for no used"},
        FaultCase{"RepeatedGenotypedAnimal", "", "", "marker.dat",
                  "A1 0 1 2 1 0 2 1 0 1 1\nA2 1 1 1 1 1 1 1 1 0 1\nA1 2 2 2 2 2 2 2 2 1 0\n",
                  "animal 'A1' is also on line 1"},
        FaultCase{"MoreCodesThanMarkers", "", "", "marker.dat",
                  "A1 0 1 2 1 0 2 1 0 1 1\nA2 0 1 2 1 0 2 1 0 1 1 2\n",
                  "line 2 of marker.dat (animal A2): 11 genotype codes found, 10 expected (the map "
                  "file lists 10 markers)"}),
    testing_support::NameBy<&FaultCase::name>());

// One used animal gives a G of one element: the run goes on, with a warning.
TEST(SilentFault, OneUsedAnimalWarns) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("id.dat", "A1 101 1\nA2 102 0\nA3 103 0\nA4 104 0\nA5 105 0\nA6 106 0\nA7 107 0\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  const std::string warning =
      "warning: only one animal is used: G is 1 x 1 and tells nothing of "
      "relationships";
  EXPECT_NE(r.log.find(" " + warning + "\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.err, "gmatrix: " + warning + "\n");
}

}  // namespace
}  // namespace gm::e2e
