// The allele frequencies file ("$FREQFILE"): read back as the user frequency file of "$FREQMETHOD"
// 11 ("$MAPBASEFILE"), it gives G of the run that wrote it, byte for byte; every part of a split
// run writes it whole, the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

// The simulated data asking for the triangular G only, the frequencies from the frequency method
// and the data type of the row, written to freq.txt.
void prepare_freqs(const Workdir& dir, const std::string& options, const std::string& numbers) {
  dir.simulate("--animals 23 --markers 300 --generations 3 --missing 0.03 --seed 9 " + options +
               " --set OUT_IGMATRIX=0 --set CAL_DET=0");
  std::string par = dir.read("par.dat");
  if (options.find("--plink") != std::string::npos) {
    par.replace(par.find("marker.dat"), 10, "marker.bed");
    par.replace(par.find("$DATATYPE\n2\n"), 12, "$DATATYPE\n4\n");
  }
  par.replace(par.find("%PARSTART"), 9, "$FREQFILE\nfreq.txt\n%PARSTART");
  dir.write("par.dat", par + numbers);
}

// The second run: the frequencies read from the first run's file, no frequency file written.
std::string read_back(const Workdir& dir) {
  std::string par = dir.read("par.dat");
  par.replace(par.find("$FREQFILE\nfreq.txt\n"), 18, "");
  par.replace(par.find("$MAPBASEFILE\nmapbase.dat\n"), 25, "$MAPBASEFILE\nfreq.txt\n");
  return par + "$FREQMETHOD\n11\n";
}

struct FreqCase {
  const char* name;
  std::string options;  // of the simulator
  std::string numbers;  // numeric keywords of the first run
};

class FreqFile : public ::testing::TestWithParam<FreqCase> {};

TEST_P(FreqFile, ReadBackGivesTheSameG) {
  const FreqCase& c = GetParam();
  Workdir dir;
  prepare_freqs(dir, c.options, c.numbers);
  const RunResult first = dir.run();
  ASSERT_EQ(first.exit_code, 0) << first.log;
  const std::string g = dir.read("gmatrix.txt");
  const std::string freqs = dir.read("freq.txt");
  dir.write("par2.dat", read_back(dir));
  const RunResult second = dir.run("par2.dat");
  ASSERT_EQ(second.exit_code, 0) << second.log;
  EXPECT_TRUE(dir.read("gmatrix.txt") == g) << "G differs";
  // One line per used marker, and the markers left out (map code 0, below the MAF) not listed.
  const auto lines = std::count(freqs.begin(), freqs.end(), '\n');
  std::smatch used;
  ASSERT_TRUE(std::regex_search(first.log, used, std::regex("number of loci used +(\\d+)")));
  EXPECT_EQ(std::stol(used[1]), lines);
}

INSTANTIATE_TEST_SUITE_P(Methods, FreqFile,
                         ::testing::Values(FreqCase{"genotyped animals", "--map-exclude 0.1", ""},
                                           FreqCase{"base population", "", "$FREQMETHOD\n10\n"},
                                           FreqCase{"plink", "--plink", ""},
                                           FreqCase{"dosages", "--datatype 3", "$MINMAF\n0.05\n"},
                                           FreqCase{"allele codes", "--datatype 1", ""}),
                         testing_support::NameBy<&FreqCase::name>());

TEST(FreqFile, EveryPartWritesTheWholeFile) {
  Workdir whole;
  prepare_freqs(whole, "", "");
  ASSERT_EQ(whole.run().exit_code, 0);
  Workdir parts;
  prepare_freqs(parts, "", "");
  for (const char* part : {"1/3", "2/3", "3/3"}) {
    const RunResult r = parts.run(std::string("--part ") + part);
    ASSERT_EQ(r.exit_code, 0) << r.log;
  }
  for (const char* name : {"freq.txt.part_3_1", "freq.txt.part_3_2", "freq.txt.part_3_3"}) {
    EXPECT_TRUE(parts.read(name) == whole.read("freq.txt")) << name;
  }
}

}  // namespace
}  // namespace gm::e2e
