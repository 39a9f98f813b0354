// The quality-control filters through whole runs on the fixture with planted faults (e2e/qc):
// A050 genotyped at 30 % of the markers, SNP150 heterozygous in every animal. A filtered run gives
// the G of a run whose inputs leave out what the filters removed, in a part as in the whole run.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

const std::string kFilterFiles =
    "$MAPFILE\nmap.dat\n$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$PEDIGREEFILE\npedigree.dat\n"
    "$GMATRIXFILE\ng.txt\n";
const std::string kFilterNumbers = "%PARSTART\n$DATATYPE\n2\n$MISSGENOTYPE\n9\n$OUT_GMATRIX\n1\n";
const std::string kAllFilters = "$MINCALLMARKER\n0.9\n$MINHWEP\n1e-6\n$MINCALLANIMAL\n0.5\n";

void prepare_filter(const Workdir& dir, const std::string& numbers) {
  dir.copy_fixture("e2e/qc");
  dir.write("par.dat", kFilterFiles + kFilterNumbers + numbers);
}

// The text with the line that starts with first changed to replacement.
std::string with_line(std::string text, const std::string& first, const std::string& replacement) {
  const std::size_t at = text.find(first);
  EXPECT_TRUE(at == 0 || (at != std::string::npos && text[at - 1] == '\n')) << first;
  text.replace(at, text.find('\n', at) - at, replacement);
  return text;
}

std::string shortest(double x) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

std::vector<std::string> lines_with(const std::string& log, const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = std::min(log.find('\n', start), log.size());
    const std::string line = log.substr(start, end - start);
    if (line.find(text) != std::string::npos) out.push_back(line);
    start = end + 1;
  }
  return out;
}

TEST(QcFilters, ListsAndLogLinesOfThePlantedFaults) {
  Workdir dir;
  prepare_filter(dir, kAllFilters);
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(lines_with(r.log, " removed by "),
            (std::vector<std::string>{
                " markers removed by call rate below 0.9                                 0",
                " markers removed by Hardy-Weinberg p below 1e-06                        1",
                " animals removed by call rate below 0.5                                 1",
                " markers removed by minor allele frequency below 0.001                  1"}));
  // The summary counts what is left.
  EXPECT_EQ(lines_with(r.log, "number of loci used"),
            std::vector<std::string>{
                " number of loci used                                                  298"});
  EXPECT_EQ(lines_with(r.log, "being used"),
            std::vector<std::string>{
                " number of animals with genotype being used                            60"});

  // SNP150: 61 heterozygotes, p = 2^61 61!^2 / 122! summed with the less likely counts (none);
  // SNP139 has one allele only. A050: genotyped at 88 of the 299 markers left.
  const std::vector<std::string> markers = tokens(dir.read("qc_markers.txt"));
  ASSERT_EQ(markers.size(), 9u) << dir.read("qc_markers.txt");
  EXPECT_EQ(std::vector<std::string>(markers.begin(), markers.begin() + 5),
            (std::vector<std::string>{"marker", "reason", "statistic", "SNP150", "HWE"}));
  EXPECT_NEAR(std::stod(markers[5]), 6.015892347552376e-18, 1e-10 * 6.015892347552376e-18);
  EXPECT_EQ(std::vector<std::string>(markers.begin() + 6, markers.end()),
            (std::vector<std::string>{"SNP139", "MAF", "0"}));
  EXPECT_EQ(dir.read("qc_animals.txt"),
            "id new_id reason statistic\nA050 50 call_rate " + shortest(88.0 / 299.0) + "\n");
}

// A filtered run and a run whose ID or map file leaves out what the filter removes.
struct SameAsExcluded {
  std::string name;
  std::string numbers;   // the filters
  std::string id_line;   // the ID file's line of the animal left out, with use code 0
  std::string map_line;  // the map file's line of the marker left out, with code 0
};

class QcFiltersAsInputs : public ::testing::TestWithParam<SameAsExcluded> {};

TEST_P(QcFiltersAsInputs, GiveTheGOfInputsThatLeaveThemOut) {
  const SameAsExcluded& c = GetParam();
  Workdir filtered;
  prepare_filter(filtered, c.numbers);
  const RunResult f = filtered.run();
  ASSERT_EQ(f.exit_code, 0) << f.log;
  Workdir excluded;
  prepare_filter(excluded, "");
  if (!c.id_line.empty()) {
    excluded.write("id.dat", with_line(excluded.read("id.dat"), c.id_line.substr(0, 5), c.id_line));
  }
  if (!c.map_line.empty()) {
    excluded.write("map.dat",
                   with_line(excluded.read("map.dat"), c.map_line.substr(0, 7), c.map_line));
  }
  const RunResult e = excluded.run();
  ASSERT_EQ(e.exit_code, 0) << e.log;
  EXPECT_EQ(filtered.read("g.txt"), excluded.read("g.txt"));
  EXPECT_EQ(lines_with(f.log, "number of "), lines_with(e.log, "number of "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QcFiltersAsInputs,
    ::testing::Values(SameAsExcluded{"AnimalCallRate", "$MINCALLANIMAL\n0.5\n", "A050 50 0", ""},
                      SameAsExcluded{"HardyWeinberg", "$MINHWEP\n1e-6\n", "", "SNP150 0 1.0"},
                      // The marker filters first: A050's call rate is over the markers left.
                      SameAsExcluded{"AllFilters", kAllFilters, "A050 50 0", "SNP150 0 1.0"},
                      // The report alone computes the statistics and removes nothing.
                      SameAsExcluded{"ReportOnly", "$OUT_QCREPORT\n1\n", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(QcFilters, LogLinesOnlyWithTheFilterKeywords) {
  Workdir dir;
  prepare_filter(dir, "$OUT_QCREPORT\n1\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(lines_with(r.log, "removed").empty()) << r.log;
  EXPECT_FALSE(dir.exists("qc_markers.txt"));
}

// Each part's rows of G are the whole filtered G's, and each part writes the same lists (under
// its suffix).
TEST(QcFilters, PartsGiveTheirRowsOfTheFilteredG) {
  Workdir whole;
  prepare_filter(whole, kAllFilters);
  const RunResult w = whole.run();
  ASSERT_EQ(w.exit_code, 0) << w.log;
  std::string joined;
  for (const char* part : {"1/2", "2/2"}) {
    SCOPED_TRACE(part);
    Workdir dir;
    prepare_filter(dir, kAllFilters);
    const RunResult r = dir.run(std::string("--part ") + part);
    ASSERT_EQ(r.exit_code, 0) << r.log;
    const std::string suffix = std::string(".part_2_") + part[0];
    joined += dir.read("g.txt" + suffix);
    EXPECT_EQ(dir.read("qc_markers.txt" + suffix), whole.read("qc_markers.txt"));
    EXPECT_EQ(dir.read("qc_animals.txt" + suffix), whole.read("qc_animals.txt"));
    EXPECT_EQ(lines_with(r.log, "removed by"), lines_with(w.log, "removed by"));
  }
  EXPECT_EQ(joined, whole.read("g.txt"));
}

// Three animals by three markers, each animal and each marker missing one genotype.
struct NothingLeft {
  std::string name;
  std::string numbers;
  std::string message;
};

class QcFiltersLeavingNothing : public ::testing::TestWithParam<NothingLeft> {};

TEST_P(QcFiltersLeavingNothing, StopWithTheKeywordAndTheCounts) {
  Workdir dir;
  dir.write("marker.dat", "A1 9 0 1\nA2 1 9 2\nA3 2 1 9\n");
  dir.write("id.dat", "A1 1 1\nA2 2 1\nA3 3 1\n");
  dir.write("map.dat", "S1 1 1.0\nS2 1 1.0\nS3 1 1.0\n");
  dir.write("pedigree.dat", "1 0 0\n");
  dir.write("par.dat", kFilterFiles + kFilterNumbers + GetParam().numbers);
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(GetParam().message), std::string::npos) << r.log;
  EXPECT_FALSE(dir.exists("g.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QcFiltersLeavingNothing,
    ::testing::Values(
        NothingLeft{"Markers", "$MINCALLMARKER\n1\n$MINHWEP\n1e-6\n",
                    "the marker filters leave no marker: of the 3 markers in use, 3 with a call "
                    "rate below 1 (\"$MINCALLMARKER\") and then 0 with a Hardy-Weinberg"},
        NothingLeft{"Animals", "$MINCALLANIMAL\n1\n",
                    "the animal filter leaves no animal: all 3 used animals are genotyped at less "
                    "than 1 of the 3 markers left (\"$MINCALLANIMAL\")"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace gm::e2e
