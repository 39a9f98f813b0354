// The quality-control report written by whole runs on the fixture with planted faults: one
// self-contained page with every section, the counts of the run, and the reason for each section
// that the run's settings leave out.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace gm::e2e {
namespace {

const char kReportFiles[] = "$MAPFILE\nmap.dat\n$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n";
const char kReportNumbers[] =
    "%PARSTART\n$DATATYPE\n2\n$MISSGENOTYPE\n9\n$OUT_GMATRIX\n1\n"
    "$GMATRIXFILE\ng.txt\n$OUT_QCREPORT\n1\n";

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(QcReportRun, EveryCheckOnGivesOneSelfContainedPageWithEverySection) {
  Workdir dir;
  dir.copy_fixture("e2e/qc");
  dir.write("par.dat", std::string(kReportFiles) + "$PEDIGREEFILE\npedigree.dat\n" +
                           kReportNumbers +
                           "$PPCHECK\n1\n$MINCALLANIMAL\n0.5\n$MINCALLMARKER\n0.5\n"
                           "$MINHWEP\n1e-6\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  ASSERT_TRUE(dir.exists("qc_report.html"));
  const std::string page = dir.read("qc_report.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  for (const char* id : {"summary", "markers", "animals", "parent-progeny", "g", "g-a22", "pc"}) {
    EXPECT_TRUE(has(page, std::string("<section id=\"") + id + "\">")) << id;
  }
  EXPECT_FALSE(has(page, "<script"));
  EXPECT_FALSE(has(page, "http"));
  EXPECT_TRUE(has(page, "Genotypes: marker.dat"));
  EXPECT_TRUE(has(page, "Pedigree: pedigree.dat"));
  // The 300 markers of the map; the limits as the echo writes them.
  EXPECT_TRUE(has(page, "<tr><td>markers</td><td class=\"num\">300</td>")) << page;
  EXPECT_TRUE(has(page, "<td>$MINHWEP</td><td class=\"num\">1.000000000000000E-006</td>"));
  EXPECT_TRUE(has(page, "<td>$MAXPPCONFLICT</td><td class=\"num\">1.000000000000000E-002</td>"));
  EXPECT_FALSE(has(page, "Not asked: $PPCHECK is 0."));
  EXPECT_FALSE(has(page, "no pedigree was read"));
  // The planted faults, each in its table, as the log gives them: the low-call-rate animal, the
  // marker out of Hardy-Weinberg equilibrium, the swapped sire, and the duplicate under a second
  // ID genotyped at 60 % of the markers.
  for (const char* row :
       {"<tr><td>A050</td><td class=\"num\">50</td><td>call rate</td>",
        "<tr><td>SNP150</td><td class=\"num\">150</td><td>HWE</td>",
        "<tr><td>A045</td><td class=\"num\">45</td><td>A029</td><td class=\"num\">29</td>"
        "<td>sire</td><td class=\"num\">33</td><td class=\"num\">297</td>",
        "<tr><td>A020</td><td class=\"num\">20</td><td>A061</td><td class=\"num\">61</td>"}) {
    EXPECT_TRUE(has(page, row)) << row;
  }
  for (const char* line : {"A045 (45) and its sire A029 (29): 33 conflicts in 297 markers",
                           "A020 (20) and A061 (61): G 0.7218, correlation 0.9928"}) {
    EXPECT_TRUE(has(r.log, line)) << line;
  }
  EXPECT_TRUE(has(page, "<td class=\"num\">0.721846418484307</td><td class=\"num\">0.99282356"));
}

TEST(QcReportRun, SectionsLeftOutByTheSettingsSayWhy) {
  Workdir dir;
  dir.copy_fixture("e2e/qc");
  dir.write("par.dat", std::string(kReportFiles) + kReportNumbers);
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::string page = dir.read("qc_report.html");
  for (const char* why :
       {"Not computed: no filter was asked ($MINCALLMARKER, $MINCALLANIMAL and $MINHWEP are 0).",
        "Not asked: $MINCALLANIMAL is 0.", "Not asked: $PPCHECK is 0.",
        "Not available: no pedigree was read in this run (G is compared with A22 when the run "
        "reads the pedigree, for A11 or $PPCHECK 1)."}) {
    EXPECT_TRUE(has(page, std::string("<p class=\"absent\">") + why + "</p>")) << why;
  }
  EXPECT_FALSE(has(page, "Pedigree:"));
}

}  // namespace
}  // namespace gm::e2e
