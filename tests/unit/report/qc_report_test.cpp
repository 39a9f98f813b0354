// The quality-control report from records with known contents: the tables hold the rows and the
// numbers as the log writes them, text from the input files is escaped, an absent section says
// why, the page reaches for nothing outside itself, and the same record gives the same bytes.

#include "report/qc_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>

#include "report/html_text.hpp"
#include "text_count.hpp"

namespace gm {
namespace {

// Rows of G: marker-file IDs (one with markup in it) and new IDs.
const std::vector<std::string> kIdori = {"A<1>", "A020", "A061", "A045", "A029"};
const std::vector<std::int64_t> kIdnum = {1, 20, 61, 45, 29};

QcPlan every_check() {
  QcPlan p;
  p.mincall_marker = 0.5;
  p.mincall_animal = 0.5;
  p.minhwe_p = 1e-6;
  p.pp_check = true;
  p.g_check = true;
  p.a22_compare = true;
  p.report = true;
  return p;
}

QcResults sample_record() {
  QcResults qc;
  qc.stats.marker_call_rate = {1.0, 0.98, 0.3, kNotComputed};
  qc.stats.marker_hwe_p = {0.5, 1e-12, 0.0, kNotComputed};
  qc.stats.marker_maf = {0.25, 0.01, kNotComputed, kNotComputed};
  qc.stats.animal_call_rate = {1.0, 0.3, 0.99, 0.6, 1.0, 1.0};
  qc.counts = {{"marker call rate", 0.5, 1}, {"HWE", 1e-6, 1}, {"animal call rate", 0.5, 1}};
  qc.removed_markers = {{2, "SNP<3>", "call rate", 0.3}, {1, "SNP&2", "HWE", 1e-12}};
  qc.removed_animals = {{"A\"050'", 50, "call rate", 0.3}};
  ParentProgenyStats pp;
  pp.pairs = 3;
  pp.pair_rates = {0.0, 0.002, 0.2069};
  pp.listed = {{45, 29, "sire", 60, 290, 60.0 / 290.0}};
  pp.markers_listed = {{149, "SNP150", 2, 3, 2.0 / 3.0}};
  qc.parent_progeny = pp;
  GCheckStats g;
  g.mean_diag = 1.01;
  g.sd_diag = 0.05;
  g.diagonal = {1.5, 0.98, 1.0, 1.02, 0.99};
  g.off_diagonal = {.lo = -0.25, .hi = 1.0, .counts = {2, 5, 2, 0, 1}};
  g.duplicates = {{1, 2, 0.97, 0.9876}};
  g.outliers = {{0, 1.5, 9.8}};
  GA22Comparison c;
  c.g_mean_diag = 1.01;
  c.a_mean_diag = 1.0;
  c.g_mean_off = 0.02;
  c.a_mean_off = 0.03;
  c.slope_off = 0.9;
  c.intercept_off = -0.01;
  c.slope_diag = 0.8;
  c.intercept_diag = 0.2;
  c.correlation = 0.8123;
  c.related_pairs = 7;
  c.points_a = {0.0, 0.25, 0.5};
  c.points_g = {0.01, 0.2, 0.55};
  g.a22 = c;
  g.eigen1 = 2.5;
  g.eigen2 = 1.25;
  g.trace = 5.0;
  g.pc1 = {0.1, 0.2, -0.3, 0.4, -0.4};
  g.pc2 = {0.5, -0.1, 0.0, 0.2, -0.6};
  qc.g = g;
  return qc;
}

std::string render(const QcResults& qc, const QcPlan& plan, std::int64_t max_rows = 5000) {
  ReportContext cx{.plan = &plan,
                   .idori = &kIdori,
                   .idnum = &kIdnum,
                   .markerfile = "m<arker>.dat",
                   .pedigreefile = "",
                   .minmaf = 0.01,
                   .nloci0 = 4,
                   .nloci = 2,
                   .max_rows = max_rows};
  std::string out;
  qc_report_html(qc, cx, out);
  return out;
}

// A table row: text cells escaped as they are, number cells right-aligned.
std::string td(const std::string& s) {
  return "<td>" + s + "</td>";
}
std::string num(const std::string& s) {
  return "<td class=\"num\">" + s + "</td>";
}

TEST(QcReport, TablesHoldTheRowsAndTheNumbersOfTheLog) {
  const QcPlan plan = every_check();
  const std::string page = render(sample_record(), plan);
  const std::string rows[] = {
      // Summary: animals before = used + removed; markers of the map and used for G.
      "<tr>" + td("animals") + num("6") + num("5") + "</tr>",
      "<tr>" + td("markers") + num("4") + num("2") + "</tr>",
      "<tr>" + td("$MINHWEP") + num("1.000000000000000E-006"),
      "<tr>" + td("marker call rate") + num("0.500000000000000") + num("1") + "</tr>",
      // Removed markers: map position counted from 1, the statistic with 15 digits.
      "<tr>" + td("SNP&lt;3&gt;") + num("3") + td("call rate") + num("0.300000000000000") + "</tr>",
      "<tr>" + td("SNP&amp;2") + num("2") + td("HWE") + num("1.000000000000000E-012") + "</tr>",
      "<tr>" + td("A&quot;050&#39;") + num("50") + td("call rate") + num("0.300000000000000") +
          "</tr>",
      // Parent-progeny: new IDs named by the marker-file IDs of their rows.
      "<tr>" + td("A045") + num("45") + td("A029") + num("29") + td("sire") + num("60") +
          num("290") + num(log_number(60.0 / 290.0)) + "</tr>",
      "<tr>" + td("SNP150") + num("150") + num("2") + num("3") + num("0.666666666666667") + "</tr>",
      // Duplicates and outliers by rows of G.
      "<tr>" + td("A020") + num("20") + td("A061") + num("61") + num("0.970000000000000") +
          num("0.987600000000000") + "</tr>",
      "<tr>" + td("A&lt;1&gt;") + num("1") + num("1.50000000000000") + num("9.80000000000000") +
          "</tr>",
      // G against A22.
      "<tr>" + td("mean diagonal") + num("1.01000000000000") + num("1.00000000000000") + "</tr>",
      "<tr>" + td("off-diagonal pairs") + num("0.900000000000000") +
          num("-1.000000000000000E-002") + "</tr>",
      "<tr>" + td("diagonals") + num("0.800000000000000") + num("0.200000000000000") + "</tr>",
      "Correlation of G and A22 over the 7 off-diagonal pairs with A22 at least 0.02: "
      "0.812300000000000.",
      "<tr>" + td("PC 1") + num("2.50000000000000") + num("0.500000000000000") + "</tr>",
  };
  for (const std::string& row : rows) EXPECT_NE(page.find(row), std::string::npos) << row;
  // The plots that data is there for, with their limits marked.
  for (const char* title :
       {"Minor allele frequency", "Marker call rate", "Hardy-Weinberg exact test",
        "Animal call rate", "Conflict rate of the pairs", "Diagonal of G",
        "Off-diagonal elements of G", "G against A22, off-diagonal pairs",
        "First two principal components of G"}) {
    EXPECT_NE(page.find(std::string("aria-label=\"") + title + "\""), std::string::npos) << title;
  }
  EXPECT_NE(page.find(">$MINCALLANIMAL</text>"), std::string::npos);
  EXPECT_NE(page.find(">$MINHWEP</text>"), std::string::npos);
  EXPECT_NE(page.find("PC 1 (50.0 % of the trace)"), std::string::npos);
  EXPECT_EQ(page.find("<p class=\"absent\">"), std::string::npos) << "every section has its data";
}

TEST(QcReport, TextFromTheInputFilesIsEscaped) {
  const QcPlan plan = every_check();
  const std::string page = render(sample_record(), plan);
  for (const char* raw : {"A<1>", "SNP<3>", "SNP&2", "A\"050'", "m<arker>.dat"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(page.find("Genotypes: m&lt;arker&gt;.dat"), std::string::npos);
  EXPECT_EQ(html_escape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST(QcReport, TheFirstRowsOfALongTableAndHowManyMore) {
  QcResults qc = sample_record();
  for (const char* name : {"M0", "M1", "M2"}) qc.removed_markers.push_back({0, name, "HWE", 0});
  const std::string page = render(qc, every_check(), 2);
  EXPECT_NE(page.find("SNP&lt;3&gt;"), std::string::npos);
  EXPECT_NE(page.find("SNP&amp;2"), std::string::npos);
  EXPECT_EQ(page.find("<td>M0</td>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"more\">3 more rows are not shown (5 in all).</p>"),
            std::string::npos);
}

struct AbsentCase {
  const char* name;
  std::function<void(QcPlan&, QcResults&)> change;
  const char* says;
};

TEST(QcReport, AnAbsentSectionSaysWhy) {
  const AbsentCase cases[] = {
      {"no filter",
       [](QcPlan& p, QcResults& q) {
         p.mincall_marker = p.mincall_animal = p.minhwe_p = 0;
         q.stats = FilterStats();
         q.counts.clear();
         q.removed_markers.clear();
         q.removed_animals.clear();
       },
       "Not computed: no filter was asked ($MINCALLMARKER, $MINCALLANIMAL and $MINHWEP are 0)."},
      {"no animal filter",
       [](QcPlan& p, QcResults& q) {
         p.mincall_animal = 0;
         q.removed_animals.clear();
       },
       "Not asked: $MINCALLANIMAL is 0."},
      {"filters removed nothing", [](QcPlan&, QcResults& q) { q.removed_markers.clear(); },
       "The marker filters removed no marker."},
      {"no parent-progeny check",
       [](QcPlan& p, QcResults& q) {
         p.pp_check = false;
         q.parent_progeny.reset();
       },
       "Not asked: $PPCHECK is 0."},
      {"parent-progeny check without a result",
       [](QcPlan&, QcResults& q) { q.parent_progeny.reset(); },
       "The check was asked, but this run recorded no result of it."},
      {"no genotyped pair", [](QcPlan&, QcResults& q) { q.parent_progeny = ParentProgenyStats(); },
       "No pair of the pedigree has both parent and offspring genotyped."},
      {"no pair above the limit", [](QcPlan&, QcResults& q) { q.parent_progeny->listed.clear(); },
       "No pair has a conflict rate above $MAXPPCONFLICT = 1.000000000000000E-002."},
      {"no duplicates", [](QcPlan&, QcResults& q) { q.g->duplicates.clear(); },
       "No pair has G_ij / sqrt(G_ii G_jj) over common markers above $MAXGCORR = "
       "0.950000000000000."},
      {"no outliers", [](QcPlan&, QcResults& q) { q.g->outliers.clear(); },
       "No diagonal is more than $GDIAGSD = 4.00000000000000 standard deviations from the mean."},
      {"no pedigree read",
       [](QcPlan& p, QcResults& q) {
         p.a22_compare = false;
         q.g->a22.reset();
       },
       "Not available: no pedigree was read in this run (G is compared with A22 when the run "
       "reads the pedigree, for A11 or $PPCHECK 1)."},
      {"correlation over an empty set",
       [](QcPlan&, QcResults& q) {
         q.g->a22->correlation.reset();
         q.g->a22->related_pairs = 0;
       },
       "Correlation of G and A22: none, since no off-diagonal pair has A22 at least 0.02 (the "
       "correlation would be over an empty set)."},
      {"G not checked",
       [](QcPlan& p, QcResults& q) {
         p.g_check = p.a22_compare = false;
         q.g.reset();
       },
       "Not asked: $GCHECK is 0."},
      {"no principal components", [](QcPlan&, QcResults& q) { q.g->pc1.clear(); },
       "The principal components were not computed in this run."},
  };
  for (const AbsentCase& c : cases) {
    SCOPED_TRACE(c.name);
    QcPlan plan = every_check();
    QcResults qc = sample_record();
    c.change(plan, qc);
    const std::string page = render(qc, plan);
    EXPECT_NE(page.find(std::string("<p class=\"absent\">") + html_escape(c.says) + "</p>"),
              std::string::npos)
        << page;
  }
}

TEST(QcReport, ThePageIsSelfContained) {
  const QcPlan plan = every_check();
  for (const QcResults& qc : {sample_record(), QcResults()}) {
    const std::string page = render(qc, plan);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    EXPECT_EQ(page.find(" src="), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    // Links only within the page.
    const std::regex href("href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href);
         it != std::sregex_iterator(); ++it) {
      EXPECT_EQ((*it)[1].str().front(), '#') << (*it)[1];
    }
  }
}

TEST(QcReport, TheSameRecordGivesTheSameBytesAndManyAnimalsAreBinned) {
  QcResults qc = sample_record();
  // 100,000 animals in the principal components and 1,000,000 values on G's diagonal.
  qc.g->pc1.resize(100000);
  qc.g->pc2.resize(100000);
  for (std::size_t i = 0; i < qc.g->pc1.size(); ++i) {
    qc.g->pc1[i] = std::sin(0.001 * static_cast<double>(i));
    qc.g->pc2[i] = std::cos(0.0007 * static_cast<double>(i)) * 0.5;
  }
  qc.g->diagonal.assign(1000000, 1.0);
  const QcPlan plan = every_check();
  const std::string page = render(qc, plan);
  EXPECT_EQ(page, render(qc, plan));
  // The scatter of the components is shaded cells (at most 60 x 60), not a circle per animal.
  EXPECT_NE(page.find("Each cell&#39;s shade is the number of animals in it"), std::string::npos);
  EXPECT_LE(occurrences(page, "<circle"), 3u);  // the three pairs of G against A22
  EXPECT_LT(page.size(), 400000u);
}

}  // namespace
}  // namespace gm
