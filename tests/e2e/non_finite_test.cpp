// Settings that take a matrix beyond the range of doubles (or of the single-precision binary GRM
// files) stop the run with status 1 and a message naming them, in the whole run and in a part of a
// split run, and the file of that matrix is not there.

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"

namespace gm::e2e {
namespace {

struct OverflowCase {
  const char* name;
  std::string options;  // gmatrix-simulate options
  std::string files;    // file keywords put before the simulated parameter file's own
  std::string numbers;  // numeric keywords put after them
  std::string args;     // command line of gmatrix
  std::vector<std::string> messages;
  std::vector<std::string> absent;  // files that must not exist
};

class Overflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(Overflow, StopsNamingTheSettings) {
  const OverflowCase& c = GetParam();
  Workdir dir;
  dir.simulate("--animals 30 --markers 200 --generations 3 --seed 6 " + c.options);
  dir.write("par.dat", c.files + dir.read("par.dat") + c.numbers);
  const RunResult r = dir.run(c.args);
  EXPECT_EQ(r.exit_code, 1) << r.log;
  for (const std::string& m : c.messages) {
    EXPECT_NE(r.log.find(m), std::string::npos) << m << "\n" << r.log;
    EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  }
  EXPECT_EQ(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  EXPECT_EQ(r.log.find("of G-matrix has been built successfully"), std::string::npos);
  for (const std::string& f : c.absent) EXPECT_FALSE(dir.exists(f)) << f;
}

const std::string kGSettings =
    "\"$SCALEMETHOD\", \"$AGSCALE\", \"$PROP_A_to_G\", \"$DIAG_ADD\", "
    "\"$G_ADD\" and \"$DIAG_ONE\" take it there";

INSTANTIATE_TEST_SUITE_P(
    Settings, Overflow,
    ::testing::Values(
        OverflowCase{"SingleStepWeights",
                     "",
                     "",
                     "$OUT_GIMA22I\n1\n$TAU\n1e308\n$OMEGA\n-1e308\n",
                     "",
                     {"tau G-inverse - omega A22-inverse holds a value beyond the range of "
                      "floating-point numbers (about 1.8E+308): inf for animals ",
                      "\"$TAU\" and \"$OMEGA\" take it there"},
                     {"gima22inverse.txt"}},
        OverflowCase{"AdditionsToG",
                     "--set G_ADD=1e308 --set DIAG_ADD=1e308",
                     "",
                     "",
                     "",
                     {"G holds a value beyond the range of floating-point numbers", kGSettings},
                     {"gmatrix.txt", "ginverse.txt"}},
        OverflowCase{"AdditionToGInBinaryGrm",
                     "--set G_ADD=1e300 --set OUT_IGMATRIX=0 --set CAL_DET=0",
                     "$GCTAFILE\ngrm\n",
                     "",
                     "",
                     {"G holds a value beyond the range of the single-precision numbers of the "
                      "binary GRM files (3.4E+38): 1e+300 for animals ",
                      kGSettings},
                     {"gmatrix.txt", "grm.grm.bin", "grm.grm.id"}},
        OverflowCase{"AdditionsToGInAPart",
                     "--set G_ADD=1e308 --set DIAG_ADD=1e308 --set OUT_IGMATRIX=0 --set CAL_DET=0",
                     "",
                     "",
                     "--part 2/2",
                     {"G holds a value beyond the range of floating-point numbers", kGSettings},
                     {"gmatrix.txt.part_2_2"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gm::e2e
