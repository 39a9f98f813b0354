// Whole runs of the binary: the console log against golden logs, and the exit status.

#include <gtest/gtest.h>

#include "../test_names.hpp"
#include "golden.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

// Banner and echo: the run then stops at the map file, which does not exist here.
struct EchoCase {
  const char* golden;
  const char* par;
};

class Echo : public ::testing::TestWithParam<EchoCase> {};

TEST_P(Echo, BannerAndEchoMatchTheGoldenLog) {
  Workdir dir;
  dir.write("par.dat", GetParam().par);
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  // The error that stops the run is also one line on standard error (after any warning).
  EXPECT_TRUE(
      r.err.ends_with("gmatrix: error: cannot open file map.dat: No such file or directory\n"))
      << r.err;
  EXPECT_NE(r.log.find("map.dat"), std::string::npos);
  expect_golden(GetParam().golden, r.log);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Echo,
    ::testing::Values(
        EchoCase{"echo_defaults.log", "%PARSTART\n"},
        EchoCase{"echo_base_population.log",
                 "$IDBASEFILE\n'base/ids.txt'\n$MAPBASEFILE\nfreq.txt\n%PARSTART\n$FREQMETHOD\n10\n"
                 "$MINMAF\n0.05\n$DIAG_ONE\n1\n$OUTPRECISION\n4\n$MISSGENOTYPE\n-1.5\n"},
        EchoCase{"echo_user_frequencies.log",
                 "$IDBASEFILE\nbase.txt\n$MAPBASEFILE\nfreq.txt\n%PARSTART\n$FREQMETHOD\n11\n"
                 "$G_ADD\n1e-20\n$PROP_A_to_G\n123456.75\n$OUT_GMATRIX\n0.95\n"}),
    testing_support::NameBy<&EchoCase::golden>());

TEST(Run, DefaultRunLogMatchesTheGoldenLog) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(r.err, "");
  expect_golden("run_defaults.log", mask_timings(r.log));
  // No output file is switched on.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"id.dat", "map.dat", "marker.dat", "par.dat",
                                                   "pedigree.dat"}));
}

TEST(Run, MarkerFileIdMissingFromIdFileStopsWithExitOne) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("id.dat", "A1 101 1\nA2 102 1\nA3 103 1\nA4 104 1\nA5 105 1\nA6 106 1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(" At least one ID in markerfile is not consistent with the ID in id file\n"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("A7"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.substr(r.log.size() - 6), " stop\n");
}

TEST(Run, NoUsedAnimalStopsWithExitOne) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("id.dat", "A1 101 0\nA2 102 0\nA3 103 -9999\nA4 104 0\nA5 105 0\nA6 106 0\nA7 107 0\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("no animal is used"), std::string::npos) << r.log;
}

TEST(Run, SettingOutOfRangeStopsBeforeAnyInputIsOpened) {
  Workdir dir;
  dir.write("par.dat", "%PARSTART\n$DATATYPE\n5\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("\"$DATATYPE\" is 5"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("map.dat:"), std::string::npos) << r.log;
}

TEST(Run, MissingParameterFileIsNamed) {
  Workdir dir;
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("par.dat"), std::string::npos) << r.log;
}

// Every rejected setting stops the run in the step after the echo, before any input is opened:
// here the marker file does not exist, and the run must not get as far as finding that out.
struct RejectedCase {
  const char* name;
  const char* setting;
  const char* message;
};

class RejectedBeforeInput : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedBeforeInput, StopsBeforeTheMarkerFileIsOpened) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", std::string("$MARKERFILE\nabsent.dat\n%PARSTART\n") + GetParam().setting);
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(GetParam().message), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("cannot open"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RejectedBeforeInput,
    ::testing::Values(RejectedCase{"DataType", "$DATATYPE\n5\n", "\"$DATATYPE\" is 5"},
                      RejectedCase{"Delimiter", "$DATATYPE\n2\n$DELIMITER\n-1\n",
                                   "\"$DELIMITER\" is -1"},
                      RejectedCase{"Nskip", "$NSKIP\n-2\n", "\"$NSKIP\" is -2"},
                      RejectedCase{"Precision", "$OUTPRECISION\n100\n", "\"$OUTPRECISION\" is 100"},
                      RejectedCase{"AgScale", "$AGSCALE\n3\n", "\"$AGSCALE\" is 3"},
                      RejectedCase{"AgScaleBase", "$AGSCALE\n2\n", "\"$FREQMETHOD\" is 1"}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

// The map, marker and ID files must all exist before any is read; the first missing one of them,
// in this order, is named.
struct MissingCase {
  const char* name;
  const char* files;
  const char* named;
};

class MissingInput : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingInput, NamesTheFirstMissingFile) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", std::string(GetParam().files) + "%PARSTART\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(std::string("cannot open file ") + GetParam().named), std::string::npos)
      << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    OpenOrder, MissingInput,
    ::testing::Values(MissingCase{"Map", "$MAPFILE\nnomap\n$MARKERFILE\nnomarker\n$IDFILE\nnoid\n",
                                  "nomap"},
                      MissingCase{"Marker", "$MARKERFILE\nnomarker\n$IDFILE\nnoid\n", "nomarker"},
                      MissingCase{"Id", "$IDFILE\nnoid\n", "noid"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gm::e2e
