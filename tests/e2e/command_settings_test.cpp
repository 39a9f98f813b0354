// Settings of the command line ("--set KEYWORD=VALUE") and "--strict", in whole runs of the
// binary on the small fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

// The fixture's parameter file with file keyword lines above "%PARSTART" and numeric keyword
// lines after the file's own.
std::string par_with(const Workdir& dir, const std::string& files, const std::string& numbers) {
  std::string par = dir.read("par.dat");
  par.insert(par.find("%PARSTART"), files);
  return par + numbers;
}

// A run with "--set" gives the files and log of the run whose parameter file has the same lines
// appended to its sections, but for the echo lines of the options, which follow the file names.
TEST(SetOption, GivesTheRunOfTheLinesAppended) {
  Workdir set, appended;
  for (const Workdir* dir : {&set, &appended}) dir->copy_fixture("e2e/small");
  set.write("par.dat", par_with(set, "$GMATRIXFILE\ng.txt\n", "$DIAG_ADD\n0.5\n$OUT_GMATRIX\n1\n"));
  appended.write("par.dat", par_with(appended, "$GMATRIXFILE\ng.txt\n$GMATRIXFILE\nh.txt\n",
                                     "$DIAG_ADD\n0.5\n$OUT_GMATRIX\n1\n$DIAG_ADD\n0.02\n"
                                     "$OUTPRECISION\n6\n"));
  const RunResult a =
      set.run("--set DIAG_ADD=0.02 --set '$GMATRIXFILE=h.txt' --set=OUTPRECISION=6");
  const RunResult b = appended.run();
  ASSERT_EQ(a.exit_code, 0) << a.log << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  EXPECT_EQ(set.read("h.txt"), appended.read("h.txt"));
  EXPECT_FALSE(set.exists("g.txt"));
  const std::string echo =
      " Command line --set       $DIAG_ADD=0.02\n"
      " Command line --set       $GMATRIXFILE=h.txt\n"
      " Command line --set       $OUTPRECISION=6\n";
  std::string expected = mask_timings(b.log);
  const std::size_t after_names = expected.find("\n", expected.find(" Output-Amatrix11=")) + 1;
  expected.insert(after_names, echo);
  EXPECT_EQ(mask_timings(a.log), expected);
}

// "default" restores the value of no line: the same G as without the file's line, and in the
// parameter file the same log as well.
TEST(SetOption, DefaultGivesTheRunWithoutTheLine) {
  Workdir none, set, file;
  for (const Workdir* dir : {&none, &set, &file}) dir->copy_fixture("e2e/small");
  none.write("par.dat", par_with(none, "$GMATRIXFILE\ng.txt\n", "$OUT_GMATRIX\n1\n"));
  set.write("par.dat",
            par_with(set, "$GMATRIXFILE\ng.txt\n", "$DIAG_ADD\n0.01\n$OUT_GMATRIX\n1\n"));
  file.write("par.dat", par_with(file, "$GMATRIXFILE\ng.txt\n",
                                 "$DIAG_ADD\n0.01\n$OUT_GMATRIX\n1\n$DIAG_ADD\ndefault\n"));
  const RunResult a = none.run(), b = set.run("--set '$DIAG_ADD=default'"), c = file.run();
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  ASSERT_EQ(c.exit_code, 0) << c.log;
  EXPECT_EQ(set.read("g.txt"), none.read("g.txt"));
  EXPECT_EQ(mask_timings(c.log), mask_timings(a.log));
  // 0.01 written is not the default, 0.01 in single precision: the diagonals differ.
  Workdir written;
  written.copy_fixture("e2e/small");
  written.write("par.dat", written.read("par.dat") + "$OUTPRECISION\n17\n");
  ASSERT_EQ(
      written.run("--set DIAG_ADD=0.01 --set OUT_GMATRIX=1 --set GMATRIXFILE=g.txt").exit_code, 0);
  ASSERT_EQ(written.run("--set OUT_GMATRIX=1 --set GMATRIXFILE=d.txt").exit_code, 0);
  EXPECT_NE(written.read("g.txt"), written.read("d.txt"));
}

struct WrongOption {
  const char* args;
  int status;
  const char* message;  // on standard error
};

class WrongSetOption : public ::testing::TestWithParam<WrongOption> {};

// A malformed option or an unknown keyword is a wrong command line (status 2, the usage); a value
// that is no number stops the run (status 1) before any input is read. Nothing is written.
TEST_P(WrongSetOption, NamesTheOptionAndRunsNothing) {
  const WrongOption& c = GetParam();
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with(dir, "$GMATRIXFILE\ng.txt\n", "$OUT_GMATRIX\n1\n"));
  const std::vector<std::string> before = dir.files();
  const RunResult r = dir.run(c.args);
  EXPECT_EQ(r.exit_code, c.status) << r.log;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("usage: gmatrix") != std::string::npos, c.status == 2) << r.err;
  EXPECT_EQ(dir.files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongSetOption,
    ::testing::Values(
        WrongOption{"--set", 2, "gmatrix: --set needs KEYWORD=VALUE"},
        WrongOption{"--set DIAG_ADD", 2, "gmatrix: --set DIAG_ADD: KEYWORD=VALUE expected"},
        WrongOption{"--set DIAG_AD=1", 2,
                    "gmatrix: --set DIAG_AD=1: \"$DIAG_AD\" is no keyword; nearest keyword: "
                    "$DIAG_ADD"},
        WrongOption{"--set DIAG_ADD=0,02", 1,
                    "gmatrix: error: --set $DIAG_ADD=0,02: the value of $DIAG_ADD is not a number "
                    "(write decimals with a point)"}),
    testing_support::NameBy<&WrongOption::args>());

struct StrictCase {
  const char* name;
  const char* files;
  const char* numbers;
  const char* warning;
};

class Strict : public ::testing::TestWithParam<StrictCase> {};

// Each fault of the settings that is a warning (the run goes on, status 0) stops the run under
// --strict before any input is read: the marker file is not even there.
TEST_P(Strict, MakesTheWarningOfTheSettingsAnErrorBeforeAnyInput) {
  const StrictCase& c = GetParam();
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with(dir, c.files, std::string(c.numbers) + "$OUT_GMATRIX\n1\n"));
  const RunResult warned = dir.run();
  EXPECT_EQ(warned.exit_code, 0) << warned.log;
  EXPECT_NE(warned.err.find(std::string("gmatrix: warning: ") + c.warning), std::string::npos)
      << warned.err;
  Workdir strict;
  strict.copy_fixture("e2e/small");
  strict.write("par.dat", dir.read("par.dat"));
  std::filesystem::remove(strict.path() + "/marker.dat");
  const std::vector<std::string> before = strict.files();
  const RunResult r = strict.run("--strict");
  EXPECT_EQ(r.exit_code, 1) << r.log;
  EXPECT_NE(r.log.find(std::string(" --strict: a warning stops the run\n ") + c.warning),
            std::string::npos)
      << r.log;
  EXPECT_NE(
      r.err.find(std::string("gmatrix: error: --strict: a warning stops the run; ") + c.warning),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.log.find("warning:"), std::string::npos) << r.log;
  EXPECT_EQ(strict.files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Strict,
    ::testing::Values(
        StrictCase{"KeywordTypo", "$GMATRIXFILE\ng.txt\n", "$DIAG_AD\n0.02\n",
                   "line 12 of par.dat: \"$DIAG_AD\" is no keyword"},
        StrictCase{"DecimalComma", "$GMATRIXFILE\ng.txt\n", "$PROP_A_to_G\n0,05\n",
                   "line 13 of par.dat: the value line of $PROP_A_to_G holds more than one item"},
        StrictCase{"NumericKeywordAboveTheSeparator", "$GMATRIXFILE\ng.txt\n$DIAG_ADD\n0.1\n", "",
                   "line 9 of par.dat: the numeric keyword $DIAG_ADD stands above"},
        StrictCase{"OutputWithoutItsFileKeyword", "", "",
                   "\"$OUT_GMATRIX\" asks for a file that no \"$GMATRIXFILE\" names"}),
    testing_support::NameBy<&StrictCase::name>());

// A warning only the inputs can show stops the run where it shows, with no file left.
TEST(Strict, MakesTheWarningOfTheInputsAnError) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", par_with(dir, "$GMATRIXFILE\ng.txt\n", "$OUT_GMATRIX\n1\n"));
  dir.write("all.dat", dir.read("id.dat"));
  dir.write("id.dat", "A1 101 1\nA2 102 0\nA3 103 0\nA4 104 0\nA5 105 0\nA6 106 0\nA7 107 0\n");
  const RunResult r = dir.run("--strict par.dat");
  EXPECT_EQ(r.exit_code, 1) << r.log;
  EXPECT_NE(r.log.find(" --strict: a warning stops the run\n only one animal is used"),
            std::string::npos)
      << r.log;
  EXPECT_FALSE(dir.exists("g.txt"));
  const RunResult sound = dir.run("--strict --set IDFILE=all.dat");
  EXPECT_EQ(sound.exit_code, 0) << sound.log;
  EXPECT_TRUE(dir.exists("g.txt"));
}

}  // namespace
}  // namespace gm::e2e
