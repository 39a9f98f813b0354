// PLINK binary input ("$DATATYPE" 4): the same genotypes from a .bed and from a text marker file
// give the same output files, byte for byte, and the same log after the echo. 700 markers: more
// than one tile of markers decoded together.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "harness.hpp"

namespace gm::e2e {
namespace {

constexpr const char* kSimulation =
    "--animals 45 --markers 700 --generations 3 --missing 0.03 --seed 11 --plink "
    "--set OUT_G_NXN=1 --set OUT_M=1";
const std::vector<std::string> kOutputs = {"gmatrix.txt", "ginverse.txt", "gmatrix_nxn.txt",
                                           "mmatrix.txt"};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the parameter file: " + from);
  return text.replace(at, from.size(), to);
}

// The log after the echo of the settings, timings masked.
std::string after_echo(const std::string& log) {
  const std::string last = "Output-Amatrix11=";
  const std::size_t at = log.find(last);
  if (at == std::string::npos) return log;
  return mask_timings(log.substr(log.find('\n', at) + 1));
}

void expect_same_outputs(const Workdir& text, const Workdir& bed) {
  for (const std::string& name : kOutputs) {
    ASSERT_TRUE(text.exists(name)) << name;
    EXPECT_TRUE(text.read(name) == bed.read(name)) << name << " differs";
  }
}

TEST(Plink, BedGivesTheFilesOfTheSameGenotypesAsText) {
  // Unused animals, map codes 0 and weights: the ID and map files apply to the .bed as to text.
  const std::string sim = std::string(kSimulation) + " --unused 0.1 --map-exclude 0.05 --weights";
  Workdir text;
  text.simulate(sim);
  Workdir bed;
  bed.simulate(sim);
  bed.write("par.dat", replaced(replaced(bed.read("par.dat"), "$MARKERFILE\nmarker.dat",
                                         "$MARKERFILE\nmarker.bed"),
                                "$DATATYPE\n2\n", "$DATATYPE\n4\n"));
  const RunResult t = text.run();
  const RunResult b = bed.run();
  ASSERT_EQ(t.exit_code, 0) << t.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  EXPECT_EQ(b.err, t.err);
  expect_same_outputs(text, bed);
  EXPECT_EQ(after_echo(b.log), after_echo(t.log));
  EXPECT_NE(b.log.find("BIM file=                marker.bim"), std::string::npos) << b.log;
}

TEST(Plink, WithoutIdAndMapFilesEveryAnimalAndMarkerCounts) {
  const std::string sim = std::string(kSimulation) + " --map-exclude 0";
  Workdir bed;
  bed.simulate(sim);
  // The .bed run names neither an ID file nor a map file.
  std::string par = bed.read("par.dat");
  par = replaced(replaced(par, "$MARKERFILE\nmarker.dat", "$MARKERFILE\nmarker.bed"),
                 "$DATATYPE\n2\n", "$DATATYPE\n4\n");
  par = replaced(replaced(par, "$MAPFILE\nmap.dat\n", ""), "$IDFILE\nid.dat\n", "");
  bed.write("par.dat", par);
  bed.write("id.dat", "");  // a default name that must not be read
  // The text run: new IDs are the positions 1, 2, ... of the .fam, every marker weight 1.
  Workdir text;
  text.simulate(sim);
  std::istringstream fam(text.read("marker.fam"));
  std::string ids;
  int position = 0;
  for (std::string line; std::getline(fam, line);) {
    ids += tokens(line)[1] + " " + std::to_string(++position) + " 1\n";
  }
  text.write("id.dat", ids);
  std::istringstream bim(text.read("marker.bim"));
  std::string map;
  for (std::string line; std::getline(bim, line);) map += tokens(line)[1] + " 1 1.0\n";
  text.write("map.dat", map);

  const RunResult t = text.run();
  const RunResult b = bed.run();
  ASSERT_EQ(t.exit_code, 0) << t.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  expect_same_outputs(text, bed);
  EXPECT_NE(b.log.find("(none: every animal of the .fam file"), std::string::npos) << b.log;
}

struct PlinkFault {
  const char* name;
  const char* remove;  // a file removed before the run
  const char* map;     // the map file written, when not empty
  const char* message;
};

class PlinkFaults : public ::testing::TestWithParam<PlinkFault> {};

TEST_P(PlinkFaults, StopWithExitOneAndNoOutput) {
  const PlinkFault& c = GetParam();
  Workdir dir;
  dir.simulate("--animals 12 --markers 30 --plink");
  dir.write("par.dat", replaced(replaced(dir.read("par.dat"), "$MARKERFILE\nmarker.dat",
                                         "$MARKERFILE\nmarker.bed"),
                                "$DATATYPE\n2\n", "$DATATYPE\n4\n"));
  if (*c.remove != 0) std::remove((dir.path() + "/" + c.remove).c_str());
  if (*c.map != 0) dir.write("map.dat", c.map);
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
  EXPECT_NE(r.err.find("gmatrix: error: "), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("gmatrix.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlinkFaults,
    ::testing::Values(PlinkFault{"no_fam", "marker.fam", "", "cannot open file marker.fam"},
                      PlinkFault{"no_bim", "marker.bim", "", "cannot open file marker.bim"},
                      PlinkFault{"bim_marker_not_in_map", "", "SNP00001 1 1.0\n",
                                 "line 2 of marker.bim: marker SNP00002 has no line in the map "
                                 "file map.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

// The binary GRM's .grm.id takes the family and animal IDs of the .fam.
TEST(Plink, BinaryGrmIdsComeFromTheFam) {
  Workdir bed;
  bed.simulate("--animals 6 --markers 40 --seed 2 --plink");
  bed.write("marker.fam", "F1 A1 0 0 0 -9\nF1 A2 0 0 0 -9\nF2 A3 0 0 0 -9\nF2 A4 0 0 0 -9\n"
                          "F3 A5 0 0 0 -9\nF3 A6 0 0 0 -9\n");
  std::string par = replaced(replaced(bed.read("par.dat"), "$MARKERFILE\nmarker.dat",
                                      "$MARKERFILE\nmarker.bed\n$GCTAFILE\ngrm"),
                             "$DATATYPE\n2\n", "$DATATYPE\n4\n");
  par = replaced(par, "$IDFILE\nid.dat\n", "");
  bed.write("par.dat", par);
  const RunResult r = bed.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(bed.read("grm.grm.id"), "F1\tA1\nF1\tA2\nF2\tA3\nF2\tA4\nF3\tA5\nF3\tA6\n");
}

}  // namespace
}  // namespace gm::e2e
