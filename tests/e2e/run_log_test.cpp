// Whole runs of the binary: the console log against golden logs, and the exit status.

#include <gtest/gtest.h>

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
  EXPECT_EQ(r.err, "");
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
                 "$G_ADD\n1e-20\n$PROP_A_to_G\n123456.75\n$OUT_GMATRIX\n0.95\n"}));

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
  dir.write("par.dat", "%PARSTART\n$DATATYPE\n4\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("\"$DATATYPE\" is 4"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("map.dat:"), std::string::npos) << r.log;
}

TEST(Run, MissingParameterFileIsNamed) {
  Workdir dir;
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("par.dat"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace gm::e2e
