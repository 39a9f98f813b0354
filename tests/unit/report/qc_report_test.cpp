// The quality-control report from records with known contents: the tables hold the rows with their
// numbers in a few significant digits (p-values as powers of ten), markers where they are and
// outliers beside their A22, the histograms of counts have logarithmic axes with what is beyond
// a limit marked, no label is drawn over another, text from the input files is escaped, an absent
// section says why, the page reaches for nothing outside itself, and the same record gives the
// same bytes.

#include "report/qc_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>

#include "../../svg_text_boxes.hpp"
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
  qc.counts = {{"marker call rate", 0.5, 1}, {"HWE", 1e-6, 1, true}, {"animal call rate", 0.5, 1}};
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
  g.outliers = {{0, 1.5, 9.8, 1.25}};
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

ReportContext context(const QcPlan& plan, std::int64_t max_rows = 5000) {
  ReportContext cx;
  cx.plan = &plan;
  cx.idori = &kIdori;
  cx.idnum = &kIdnum;
  cx.markerfile = "m<arker>.dat";
  cx.minmaf = 0.01;
  cx.nloci0 = 4;
  cx.nloci = 2;
  cx.max_rows = max_rows;
  return cx;
}

std::string render(const QcResults& qc, const ReportContext& cx) {
  std::string out;
  qc_report_html(qc, cx, out);
  return out;
}

std::string render(const QcResults& qc, const QcPlan& plan, std::int64_t max_rows = 5000) {
  return render(qc, context(plan, max_rows));
}

// The <svg> of the plot of this title.
std::string plot_of(const std::string& page, const std::string& title) {
  const std::size_t at = page.find(
      "<svg viewBox=\"0 0 420 260\" width=\"420\" height=\"260\" "
      "role=\"img\" aria-label=\"" +
      title + "\"");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("</svg>", at) + 6 - at);
}

// A table row: text cells escaped as they are, number cells right-aligned.
std::string td(const std::string& s) {
  return "<td>" + s + "</td>";
}
std::string num(const std::string& s) {
  return "<td class=\"num\">" + s + "</td>";
}

TEST(QcReport, TablesHoldTheRowsWithTheirNumbersInAFewDigits) {
  const QcPlan plan = every_check();
  const std::string page = render(sample_record(), plan);
  const std::string rows[] = {
      // Summary: animals before = used + removed; markers of the map and used for G; the limits
      // (the p-value as a power of ten).
      "<tr>" + td("animals") + num("6") + num("5") + "</tr>",
      "<tr>" + td("markers") + num("4") + num("2") + "</tr>",
      "<tr>" + td("$MINHWEP") + num("10⁻⁶"),
      "<tr>" + td("$MINMAF") + num("0.01"),
      "<tr>" + td("$GDIAGSD") + num("4"),
      "<tr>" + td("marker call rate") + num("0.5") + num("1") + "</tr>",
      "<tr>" + td("HWE") + num("10⁻⁶") + num("1") + "</tr>",
      // Removed markers: their number in the map (no positions given), the statistic.
      "<tr>" + td("SNP&lt;3&gt;") + num("3") + td("call rate") + num("0.3") + "</tr>",
      "<tr>" + td("SNP&amp;2") + num("2") + td("HWE") + num("10⁻¹²") + "</tr>",
      "<tr>" + td("A&quot;050&#39;") + num("50") + td("call rate") + num("0.3") + "</tr>",
      // Parent-progeny: new IDs named by the marker-file IDs of their rows.
      "<tr>" + td("A045") + num("45") + td("A029") + num("29") + td("sire") + num("60") +
          num("290") + num("0.206897") + "</tr>",
      "<tr>" + td("SNP150") + num("150") + num("2") + num("3") + num("0.666667") + "</tr>",
      // Duplicates and outliers by rows of G; an outlier beside its A22_ii and F.
      "<tr>" + td("A020") + num("20") + td("A061") + num("61") + num("0.97") + num("0.9876") +
          "</tr>",
      "<tr>" + td("A&lt;1&gt;") + num("1") + num("1.5") + num("1.25") + num("0.25") + num("9.8") +
          "</tr>",
      // G against A22.
      "<tr>" + td("mean diagonal") + num("1.01") + num("1") + "</tr>",
      "<tr>" + td("off-diagonal pairs") + num("0.9") + num("-0.01") + "</tr>",
      "<tr>" + td("diagonals") + num("0.8") + num("0.2") + "</tr>",
      "Correlation of G and A22 over the 7 off-diagonal pairs with A22 at least 0.02: 0.8123.",
      "<tr>" + td("PC 1") + num("2.5") + num("0.5") + "</tr>",
      "Mean diagonal 1.01, standard deviation 0.05.",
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
  EXPECT_NE(page.find(">$MINCALLANIMAL = 0.5</text>"), std::string::npos);
  EXPECT_NE(page.find(">$MINHWEP = 10⁻⁶</text>"), std::string::npos);
  EXPECT_NE(page.find(">$MAXPPCONFLICT = 0.01</text>"), std::string::npos);
  EXPECT_NE(page.find(">mean + 4 SD</text>"), std::string::npos);
  EXPECT_NE(page.find("<th>A22_ii</th><th>F (A22_ii - 1)</th>"), std::string::npos);
  // No number in the layout of the log (15 significant digits).
  EXPECT_EQ(page.find("00000000"), std::string::npos);
  EXPECT_EQ(page.find("E-0"), std::string::npos);
  EXPECT_NE(page.find("PC 1 (50.0 % of the trace)"), std::string::npos);
  EXPECT_EQ(page.find("<p class=\"absent\">"), std::string::npos) << "every section has its data";
}

// A marker is named where it is: the chromosome and base-pair position of its .bim line for a
// .bed; the line of the map file for text genotypes, whose map gives no position.
TEST(QcReport, MarkersAreShownWhereTheyAre) {
  const QcPlan plan = every_check();
  std::vector<std::string> chromosome(150), position(150);
  for (std::size_t l = 0; l < 150; ++l) {
    chromosome[l].assign(1, l < 100 ? '7' : 'X');
    position[l] = std::to_string(1000003 * (l + 1));
  }
  ReportContext cx = context(plan);
  cx.chromosome = &chromosome;
  cx.position = &position;
  std::string page = render(sample_record(), cx);
  for (const std::string& row :
       {std::string("<th>marker</th><th>chromosome</th><th>position (bp)</th><th>reason</th>"),
        "<tr>" + td("SNP&lt;3&gt;") + td("7") + num("3000009") + td("call rate"),
        "<tr>" + td("SNP150") + td("X") + num("150000450") + num("2") + num("3")}) {
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  // Text genotypes: the map file's line (here after a blank line and a comment-free header).
  const std::vector<std::int32_t> lines = {2, 3, 5, 6};
  cx = context(plan);
  cx.map_line = &lines;
  cx.mapfile = "map.dat";
  page = render(sample_record(), cx);
  for (const std::string& row :
       {std::string("<th>marker</th><th>line of the map file</th><th>reason</th>"),
        "<tr>" + td("SNP&lt;3&gt;") + num("5") + td("call rate"),
        "<tr>" + td("SNP&amp;2") + num("3") + td("HWE")}) {
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(page.find("position"), std::string::npos);
}

// A p-value that underflows to 0 is shown from its log10, with -log10 p; one whose log10 was not
// recorded as below the smallest p-value the test gives.
TEST(QcReport, UnderflowingPValuesAreShownFromTheirLog10) {
  QcResults qc = sample_record();
  qc.stats.marker_hwe_log10_p = {std::log10(0.5), -12.0, -1234.56, kNotComputed};
  qc.removed_markers.push_back({2, "SNP3", "HWE", 0.0});
  qc.removed_markers.push_back({3, "SNP4", "HWE", 0.0});
  const std::string page = render(qc, every_check());
  EXPECT_NE(page.find("<tr>" + td("SNP3") + num("3") + td("HWE") +
                      num("2.75×10⁻¹²³⁵ (-log10 p 1234.6)") + "</tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr>" + td("SNP4") + num("4") + td("HWE") + num("below 10⁻³⁰⁰") + "</tr>"),
            std::string::npos);
  // The histogram of -log10 p reaches the underflowing marker.
  EXPECT_NE(plot_of(page, "Hardy-Weinberg exact test").find(">1400</text>"), std::string::npos);
}

// The histograms of counts where a few stand beside thousands have logarithmic count axes, and
// what is beyond each limit is drawn in the limit's colour; the spectrum of the minor allele
// frequencies keeps its linear axis.
TEST(QcReport, HistogramsOfCountsHaveLogAxesAndMarkWhatIsBeyondTheLimits) {
  const std::string page = render(sample_record(), every_check());
  for (const char* title : {"Marker call rate", "Hardy-Weinberg exact test", "Animal call rate",
                            "Conflict rate of the pairs", "Diagonal of G"}) {
    SCOPED_TRACE(title);
    const std::string svg = plot_of(page, title);
    ASSERT_FALSE(svg.empty());
    EXPECT_NE(svg.find(">count (log scale)</text>"), std::string::npos);
    EXPECT_NE(svg.find("<line class=\"limit\""), std::string::npos);
    EXPECT_NE(svg.find("<rect class=\"beyond\""), std::string::npos);
  }
  // The marker call rate 0.3 of the map's third marker, in the bin from 0.3 to 0.35.
  EXPECT_EQ(occurrences(plot_of(page, "Marker call rate"), "<rect class=\"beyond\""), 1u);
  // Two HWE p-values below 1e-6: 1e-12 and 0.
  EXPECT_EQ(occurrences(plot_of(page, "Hardy-Weinberg exact test"), "<rect class=\"beyond\""), 2u);
  const std::string off = plot_of(page, "Off-diagonal elements of G");
  EXPECT_NE(off.find(">count (log scale)</text>"), std::string::npos);
  const std::string maf = plot_of(page, "Minor allele frequency");
  EXPECT_NE(maf.find(">count</text>"), std::string::npos);
  EXPECT_NE(maf.find(">$MINMAF = 0.01</text>"), std::string::npos);
  // A filter that is off draws no limit and marks nothing.
  QcPlan plan = every_check();
  plan.mincall_marker = 0;
  const std::string off_filter = render(sample_record(), plan);
  const std::string call = plot_of(off_filter, "Marker call rate");
  EXPECT_EQ(call.find("class=\"beyond\""), std::string::npos);
  EXPECT_EQ(call.find("class=\"limit\""), std::string::npos);
  EXPECT_NE(off_filter.find("The filter is off ($MINCALLMARKER 0): no marker is removed by its "
                            "call rate."),
            std::string::npos);
}

// Without a pedigree the outliers have no A22_ii; the page says where it would come from.
TEST(QcReport, OutliersWithoutAPedigreeSayWhereA22WouldComeFrom) {
  QcPlan plan = every_check();
  plan.a22_compare = false;
  QcResults qc = sample_record();
  qc.g->a22.reset();
  qc.g->outliers[0].a22 = kNotComputed;
  const std::string page = render(qc, plan);
  EXPECT_NE(page.find("<th>animal</th><th>new ID</th><th>G_ii</th><th>standard deviations from "
                      "the mean</th>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr>" + td("A&lt;1&gt;") + num("1") + num("1.5") + num("9.8") + "</tr>"),
            std::string::npos);
  EXPECT_EQ(page.find("<th>A22_ii</th>"), std::string::npos);
  EXPECT_NE(page.find("stands beside G_ii when the run reads the pedigree"), std::string::npos);
}

// No label of any plot is drawn over another or cut off at the picture's edge: on the sample
// record, and on one of large counts (7-digit counts on the linear axis of the minor allele
// frequencies, ten decades of off-diagonal pairs) and limits close together.
TEST(QcReport, NoLabelIsDrawnOverAnother) {
  const QcPlan plan = every_check();
  EXPECT_EQ(svg_check::page_text_faults(render(sample_record(), plan)), std::vector<std::string>{});
  QcResults qc = sample_record();
  qc.stats.marker_maf.assign(3000000, 0.3);
  qc.stats.marker_maf.resize(3500000, 0.004);
  qc.stats.marker_call_rate.assign(40000, 1.0);
  qc.stats.marker_call_rate.resize(40012, 0.2);
  qc.stats.animal_call_rate.assign(100000, 0.99);
  qc.stats.animal_call_rate.resize(100025, 0.1);
  qc.g->off_diagonal.counts = {12, 4000000000, 1234567, 2, 0, 1};
  qc.g->diagonal.assign(40000, 1.0);
  qc.g->mean_diag = 1.0;
  qc.g->sd_diag = 0.001;  // the two limits 0.008 apart
  const std::string page = render(qc, plan);
  EXPECT_NE(plot_of(page, "Minor allele frequency").find(">3000000</text>"), std::string::npos);
  EXPECT_EQ(svg_check::page_text_faults(page), std::vector<std::string>{});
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
       "No pair has a conflict rate above $MAXPPCONFLICT = 0.01."},
      {"no duplicates", [](QcPlan&, QcResults& q) { q.g->duplicates.clear(); },
       "No pair has G_ij / sqrt(G_ii G_jj) over common markers above $MAXGCORR = 0.95."},
      {"no outliers", [](QcPlan&, QcResults& q) { q.g->outliers.clear(); },
       "No diagonal is more than $GDIAGSD = 4 standard deviations from the mean."},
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
