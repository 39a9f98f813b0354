// The quality-control report written by whole runs on the fixture with planted faults: one
// self-contained page with every section, the counts of the run in a few significant digits, no
// label of a plot drawn over another, markers where they are (the line of the map file; the
// chromosome and position of the .bim), the outliers beside their A22, and the reason for each
// section that the run's settings leave out.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "../svg_text_boxes.hpp"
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
  // The limits in a few digits (the p-value as a power of ten), not as the log writes them.
  EXPECT_TRUE(has(page, "<td>$MINHWEP</td><td class=\"num\">10⁻⁶</td>"));
  EXPECT_TRUE(has(page, "<td>$MAXPPCONFLICT</td><td class=\"num\">0.01</td>"));
  EXPECT_TRUE(has(page, "<td>$MINMAF</td><td class=\"num\">0.001</td>"));
  EXPECT_TRUE(has(r.log, "1.000000047497451E-003")) << "the log keeps its layout";
  EXPECT_FALSE(has(page, "Not asked: $PPCHECK is 0."));
  EXPECT_FALSE(has(page, "no pedigree was read"));
  // The planted faults, each in its table, as the log gives them: the low-call-rate animal, the
  // marker out of Hardy-Weinberg equilibrium, the swapped sire, and the duplicate under a second
  // ID genotyped at 60 % of the markers.
  for (const char* row :
       {"<tr><td>A050</td><td class=\"num\">50</td><td>call rate</td>",
        "<tr><td>SNP150</td><td class=\"num\">150</td><td>HWE</td><td "
        "class=\"num\">6.02×10⁻¹⁸</td>",
        "<tr><td>A045</td><td class=\"num\">45</td><td>A029</td><td class=\"num\">29</td>"
        "<td>sire</td><td class=\"num\">33</td><td class=\"num\">297</td>",
        "<tr><td>A020</td><td class=\"num\">20</td><td>A061</td><td class=\"num\">61</td>"}) {
    EXPECT_TRUE(has(page, row)) << row;
  }
  for (const char* line : {"A045 (45) and its sire A029 (29): 33 conflicts in 297 markers",
                           "A020 (20) and A061 (61): G 0.7218, correlation 0.9928"}) {
    EXPECT_TRUE(has(r.log, line)) << line;
  }
  EXPECT_TRUE(has(page, "<td class=\"num\">0.721846</td><td class=\"num\">0.992824</td>"));
  // The spectrum of the minor allele frequencies counts the markers the HWE filter leaves: 299 of
  // the 300 (the one below $MINMAF among them).
  EXPECT_TRUE(has(page, "filters leave (299 markers)"));
  // The histograms of counts on log axes, what is beyond a limit in its colour: the animal of a
  // low call rate, the marker out of equilibrium, the swapped sire.
  for (const char* title :
       {"Animal call rate", "Hardy-Weinberg exact test", "Conflict rate of the pairs"}) {
    const std::size_t at = page.find(std::string("aria-label=\"") + title + "\"");
    ASSERT_NE(at, std::string::npos) << title;
    const std::string svg = page.substr(at, page.find("</svg>", at) - at);
    EXPECT_TRUE(has(svg, ">count (log scale)</text>")) << title;
    EXPECT_TRUE(has(svg, "<rect class=\"beyond\"")) << title;
  }
  // No label of any plot drawn over another or cut off.
  EXPECT_EQ(svg_check::page_text_faults(page), std::vector<std::string>{});
}

// A removed marker named by the line of the map file that names it (here one line further down
// for a blank first line), and the animals of a diagonal out of range beside their A22_ii and F.
TEST(QcReportRun, MarkersByTheirMapLineAndOutliersBesideTheirA22) {
  Workdir dir;
  dir.copy_fixture("e2e/qc");
  std::string map = dir.read("map.dat");
  dir.write("map.dat", map.insert(0, "\n"));
  dir.write("par.dat", std::string(kReportFiles) + "$PEDIGREEFILE\npedigree.dat\n" +
                           kReportNumbers + "$PPCHECK\n1\n$MINHWEP\n1e-6\n$GDIAGSD\n1.5\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::string page = dir.read("qc_report.html");
  EXPECT_TRUE(has(page, "<th>marker</th><th>line of the map file</th><th>reason</th>"));
  EXPECT_TRUE(has(page, "<tr><td>SNP150</td><td class=\"num\">151</td><td>HWE</td>")) << page;
  EXPECT_TRUE(has(page, "<th>G_ii</th><th>A22_ii</th><th>F (A22_ii - 1)</th>"));
  // Each outlier's row: animal, new ID, G_ii, A22_ii, F, SDs; F is A22_ii - 1.
  const std::regex row(
      "<tr><td>[^<]*</td><td class=\"num\">[0-9]+</td><td class=\"num\">([-0-9.]+)</td>"
      "<td class=\"num\">([-0-9.]+)</td><td class=\"num\">([-0-9.]+)</td>"
      "<td class=\"num\">([-0-9.]+)</td></tr>");
  int rows = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator();
       ++it, ++rows) {
    const double a22 = std::stod((*it)[2]), f = std::stod((*it)[3]);
    EXPECT_GE(a22, 1.0);
    EXPECT_NEAR(f, a22 - 1.0, 2e-6) << (*it)[0];
  }
  EXPECT_GT(rows, 0) << page;
  EXPECT_EQ(svg_check::page_text_faults(page), std::vector<std::string>{});
}

// A .bed's markers are named by the chromosome and base-pair position of their .bim lines.
TEST(QcReportRun, BedMarkersByTheirChromosomeAndPosition) {
  Workdir dir;
  dir.simulate("--animals 45 --markers 700 --generations 3 --missing 0.03 --seed 11 --plink");
  // Chromosomes 1 to 7 of 100 markers each, at positions that are not their numbers.
  std::istringstream bim(dir.read("marker.bim"));
  std::string text;
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(bim, line);) {
    std::vector<std::string> cols = tokens(line);
    const std::size_t k = lines.size();
    cols[0] = std::to_string(k / 100 + 1);
    cols[3] = std::to_string(1000003 * (k % 100) + 17);
    text += cols[0] + "\t" + cols[1] + "\t0\t" + cols[3] + "\t" + cols[4] + "\t" + cols[5] + "\n";
    lines.push_back(cols);
  }
  dir.write("marker.bim", text);
  std::string par = dir.read("par.dat");
  par.replace(par.find("$MARKERFILE\nmarker.dat"), 22, "$MARKERFILE\nmarker.bed");
  par.replace(par.find("$DATATYPE\n2\n"), 12, "$DATATYPE\n4\n");
  // 3 % missing genotypes: most markers miss one of the 45 animals.
  dir.write("par.dat", par + "$OUT_QCREPORT\n1\n$MINCALLMARKER\n0.99\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::string page = dir.read("qc_report.html");
  EXPECT_TRUE(has(page, "<th>marker</th><th>chromosome</th><th>position (bp)</th><th>reason</th>"));
  int rows = 0;
  for (const std::vector<std::string>& cols : lines) {
    if (has(page, "<tr><td>" + cols[1] + "</td><td>" + cols[0] + "</td><td class=\"num\">" +
                      cols[3] + "</td><td>call rate</td>")) {
      ++rows;
    }
  }
  EXPECT_GT(rows, 100) << page;
  EXPECT_EQ(svg_check::page_text_faults(page), std::vector<std::string>{});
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
