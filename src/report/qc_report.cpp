/*
 * Builds one self-contained HTML quality-control report, appended to a caller's string, from the
 * recorded QC results and the run's context. qc_report_html makes a Page that holds references to
 * the results, the context, the plan (or a static default plan when the context has none) and the
 * output string. Page::write appends the head, the embedded style and the navigation, then seven
 * sections in a fixed order. Each section first checks whether its check was asked in the plan and
 * whether a result was recorded, and writes a shaded note instead of tables and plots when not.
 * Tables go through Page::table with rows written by Row objects, and plots come from SvgPlot.
 * Text in cells, headings, paragraphs and captions is escaped; SVG and CSS are inserted as they
 * are.
 */
#include "report/qc_report.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "report/html_text.hpp"
#include "report/svg_plot.hpp"

namespace gm {

namespace {

// Scatters of up to this many points draw each one; larger ones are binned into shaded cells.
constexpr std::size_t kMaxPoints = 2000;
// Side of the square grid (60 by 60 cells) that bin_pairs fills when a scatter has more than
// kMaxPoints points.
constexpr int kScatterCells = 60;

// CSS embedded in the page so the file needs nothing beside it. The class names here must match
// those the code writes: "num" from Row, "absent" and "more" from para, "scroll" from table, and
// the SVG classes "beyond", "limit", "fit" and "ref" passed to the plot calls below.
constexpr std::string_view kStyle =
    R"(body{font:14px/1.45 sans-serif;color:#222;margin:1.5em auto;max-width:80em;padding:0 1em}
h1{font-size:1.6em;margin-bottom:.2em}h2{border-bottom:2px solid #4a7fb5;padding-bottom:.15em;margin-top:1.8em}
h3{font-size:1.05em;margin:1.2em 0 .4em}
nav a{margin-right:1em}
.plots{display:flex;flex-wrap:wrap;gap:1em}.cols{display:flex;flex-wrap:wrap;gap:0 2.5em}
.plots figure{margin:0;border:1px solid #ddd;background:#fff}
.plots figcaption{font-size:12px;color:#555;padding:0 .6em .4em;max-width:420px}
table{border-collapse:collapse;margin:.4em 0 .8em}
th,td{border:1px solid #ccc;padding:.2em .55em;text-align:left;vertical-align:top}
th{background:#eef3f8}td.num{text-align:right;font-variant-numeric:tabular-nums}
.scroll{max-height:32em;overflow:auto;display:inline-block;border:1px solid #eee}
p.absent{color:#8a5a00;background:#fff8e6;border-left:4px solid #e0a800;padding:.3em .6em}
p.more{font-style:italic}
svg text{font:11px sans-serif;fill:#333}svg text.title{font-weight:bold;font-size:12px}
svg .bar{fill:#4a7fb5}svg .beyond{fill:#c0392b}svg .pt{fill:#1f4e79;fill-opacity:.6}
svg .grid{stroke:#e8e8e8}svg .frame{fill:none;stroke:#555}svg .tick{stroke:#555}
svg .limit{stroke:#c0392b;stroke-width:1.5;stroke-dasharray:5 3}
svg text.mark{fill:#c0392b;stroke:#fff;stroke-width:3px;stroke-linejoin:round;paint-order:stroke}
svg .fit{stroke:#e67e22;stroke-width:2}svg .ref{stroke:#777;stroke-dasharray:2 3}
)";

// Plain decimal digits with no grouping separators, so a count such as 1234567 reads "1234567".
std::string count_text(std::int64_t n) {
  return std::to_string(n);
}

// The names of the rows of G and of new IDs: marker-file ID and new ID.
class RowNames {
 public:
  // row_of_ maps each new ID to its row. try_emplace keeps the first row when a new ID repeats:
  // for idnum {7, 3, 7} it holds 7 → 0 and 3 → 1.
  explicit RowNames(const ReportContext& cx) : cx_(cx) {
    if (cx.idnum != nullptr) {
      for (std::size_t r = 0; r < cx.idnum->size(); ++r) row_of_.try_emplace((*cx.idnum)[r], r);
    }
  }
  // Falls back to a 1-based "row N" label when there is no ID list or the row is out of range, so
  // row 4 without IDs shows as "row 5".
  std::string idori(std::int64_t row) const {
    if (cx_.idori == nullptr || row < 0 || row >= static_cast<std::int64_t>(cx_.idori->size())) {
      return "row " + std::to_string(row + 1);
    }
    return (*cx_.idori)[row];
  }
  // Empty text, not a number, when the new ID of the row is unknown; the callers put it in a
  // number cell, which then stays blank.
  std::string idnew(std::int64_t row) const {
    if (cx_.idnum == nullptr || row < 0 || row >= static_cast<std::int64_t>(cx_.idnum->size())) {
      return "";
    }
    return std::to_string((*cx_.idnum)[row]);
  }
  // The marker-file ID of the first row with this new ID; empty when no row has it.
  std::string idori_of_new(std::int64_t idnew) const {
    const auto it = row_of_.find(idnew);
    return it == row_of_.end() ? "" : idori(static_cast<std::int64_t>(it->second));
  }

 private:
  // Only a reference is held, so a RowNames must not outlive the context it was built from.
  const ReportContext& cx_;
  std::unordered_map<std::int64_t, std::size_t> row_of_;
};

// One row of a table being built: text cells (escaped) and number cells (right-aligned).
class Row {
 public:
  // The <tr> opens in the constructor and closes in the destructor. A temporary Row closes at the
  // end of its full expression, after the chained cells; a named Row closes at the end of its
  // scope. Every cell must be added before that point.
  explicit Row(std::string& out) : out_(out) { out_ += "<tr>"; }
  Row& text(std::string_view s) {
    out_ += "<td>";
    append_escaped(out_, s);
    out_ += "</td>";
    return *this;
  }
  Row& num(std::string_view s) {
    out_ += "<td class=\"num\">";
    append_escaped(out_, s);
    out_ += "</td>";
    return *this;
  }
  // The number cells format through the report's text helpers: real with report_number, p_value
  // with p_value_text, and count with count_text.
  Row& real(double x) { return num(report_number(x)); }
  Row& p_value(double p, double log10_p) { return num(p_value_text(p, log10_p)); }
  Row& count(std::int64_t n) { return num(count_text(n)); }
  ~Row() { out_ += "</tr>\n"; }

 private:
  std::string& out_;
};

class Page {
 public:
  // plan_ binds to the context's plan or to default_plan_. That member is static, so the reference
  // stays valid for the Page's whole life.
  Page(const QcResults& qc, const ReportContext& cx, std::string& out)
      : qc_(qc),
        cx_(cx),
        plan_(cx.plan != nullptr ? *cx.plan : default_plan_),
        out_(out),
        names_(cx) {}

  void write();

 private:
  void summary();
  void markers();
  void animals();
  void parent_progeny();
  void g_checks();
  void g_against_a22();
  void principal_components();

  // Opens a <section> without closing it. Each section method must call end_section on every path,
  // early returns included, or the later sections nest inside it.
  void heading(std::string_view id, std::string_view title) {
    out_ += "<section id=\"";
    out_ += id;
    out_ += "\">\n<h2>";
    append_escaped(out_, title);
    out_ += "</h2>\n";
  }
  void end_section() { out_ += "</section>\n"; }
  void h3(std::string_view title) {
    out_ += "<h3>";
    append_escaped(out_, title);
    out_ += "</h3>\n";
  }
  // css_class is written without escaping; only fixed class names are passed to it.
  void para(std::string_view text, std::string_view css_class = "") {
    out_ += css_class.empty() ? "<p>" : "<p class=\"" + std::string(css_class) + "\">";
    append_escaped(out_, text);
    out_ += "</p>\n";
  }
  void absent(std::string_view why) { para(why, "absent"); }
  void plots_begin() { out_ += "<div class=\"plots\">\n"; }
  void plots_end() { out_ += "</div>\n"; }
  void figure(const std::string& svg, std::string_view caption) {
    out_ += "<figure>\n";
    out_ += svg;
    if (!caption.empty()) {
      out_ += "<figcaption>";
      append_escaped(out_, caption);
      out_ += "</figcaption>\n";
    }
    out_ += "</figure>\n";
  }
  // A table of `total` rows with these headings; rows(i) writes row i. Shows the first max_rows
  // and says how many more there are.
  void table(const std::vector<std::string_view>& heads, std::size_t total,
             const std::function<void(std::size_t)>& rows) {
    // shown = min(total, max_rows), with a negative max_rows taken as 0. With max_rows 25 and 100
    // rows, 25 are written, then "75 more rows are not shown (100 in all)". The scroll <div> is
    // wrapped when more than 40 rows are shown; the opening and the closing test the same
    // condition, so the div stays balanced.
    const std::size_t shown = std::min<std::size_t>(
        total, static_cast<std::size_t>(std::max<std::int64_t>(cx_.max_rows, 0)));
    out_ += shown > 40 ? "<div class=\"scroll\"><table>\n<thead><tr>" : "<table>\n<thead><tr>";
    for (const std::string_view h : heads) {
      out_ += "<th>";
      append_escaped(out_, h);
      out_ += "</th>";
    }
    out_ += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < shown; ++i) rows(i);
    out_ += shown > 40 ? "</tbody></table></div>\n" : "</tbody></table>\n";
    if (total > shown) {
      para(count_text(static_cast<std::int64_t>(total - shown)) + " more rows are not shown (" +
               count_text(static_cast<std::int64_t>(total)) + " in all).",
           "more");
    }
  }
  // Why a statistic of the filters' passes is missing.
  std::string missing_filter_stat(std::string_view what) const {
    // The reason depends only on whether the plan asks for any filter. This tells a filter that is
    // off apart from one that was on but left nothing recorded.
    if (!plan_.filters()) {
      return "Not computed: no filter was asked ($MINCALLMARKER, $MINCALLANIMAL and $MINHWEP "
             "are 0).";
    }
    return "No " + std::string(what) + " was recorded in this run.";
  }
  // Zero or a negative limit reads as "0 (off)"; a positive one is shown as a number.
  std::string limit_text(double v) const { return v > 0 ? report_number(v) : "0 (off)"; }
  // The headings of the columns that say where a marker is, and its cells in a row: the
  // chromosome and base-pair position of a .bed's marker; the line of the map file that names a
  // marker of text genotypes (their map gives no position); else the marker's number in the map.
  std::vector<std::string_view> with_place(std::initializer_list<std::string_view> before,
                                           std::initializer_list<std::string_view> after) const {
    // The headings chosen here and the cells written by place must take the same branch, or the
    // columns shift under their headings. Both test the same pointers in the same order:
    // chromosome and position, then map_line, then neither.
    std::vector<std::string_view> heads(before);
    if (cx_.chromosome != nullptr && cx_.position != nullptr) {
      heads.insert(heads.end(), {"chromosome", "position (bp)"});
    } else if (cx_.map_line != nullptr) {
      heads.push_back("line of the map file");
    } else {
      heads.push_back("number in the map");
    }
    heads.insert(heads.end(), after);
    return heads;
  }
  Row& place(Row& row, std::int32_t locus) const {
    // A negative locus, or one past the end of the vector, gives an empty cell rather than an
    // out-of-range read.
    const auto at = [&](const std::vector<std::string>* v) {
      return locus >= 0 && static_cast<std::size_t>(locus) < v->size() ? (*v)[locus]
                                                                       : std::string();
    };
    if (cx_.chromosome != nullptr && cx_.position != nullptr) {
      return row.text(at(cx_.chromosome)).num(at(cx_.position));
    }
    if (cx_.map_line != nullptr) {
      return locus >= 0 && static_cast<std::size_t>(locus) < cx_.map_line->size()
                 ? row.count((*cx_.map_line)[locus])
                 : row.num("");
    }
    // Without any map information the marker's number is 1-based, so locus 0 shows as 1.
    return row.count(static_cast<std::int64_t>(locus) + 1);
  }
  // The log10 of the Hardy-Weinberg p-value of a map marker, when recorded.
  double hwe_log10_p(std::int32_t locus) const {
    // Returns kNotComputed when the locus is negative or the vector does not reach it. The
    // marker's p-value is then shown from p alone.
    const std::vector<double>& v = qc_.stats.marker_hwe_log10_p;
    return locus >= 0 && static_cast<std::size_t>(locus) < v.size() ? v[locus] : kNotComputed;
  }

  const QcResults& qc_;
  const ReportContext& cx_;
  static inline const QcPlan default_plan_{};
  const QcPlan& plan_;
  std::string& out_;
  RowNames names_;
};

// A histogram of counts with its x axis. On a logarithmic count axis (log) a bin of a few stands
// out beside bins of thousands. The bins of `beyond` (the values beyond a limit, in the same
// bins) are drawn over those of h in the limit's colour; extra adds the limit lines.
std::string histogram_svg(const Histogram& h, const Axis& x, std::string_view title,
                          std::string_view xlabel, bool log, const Histogram* beyond = nullptr,
                          const std::function<void(SvgPlot&)>& extra = nullptr) {
  // The count axis spans the largest bin count, drawn on a log scale when log is set. The bins of
  // beyond are drawn after those of h, so they lie on top.
  std::int64_t max = 0;
  for (const std::int64_t c : h.counts) max = std::max(max, c);
  SvgPlot plot(x, count_axis(max, log));
  plot.bars(h);
  if (beyond != nullptr) plot.bars(*beyond, "beyond");
  if (extra) extra(plot);
  return plot.finish(title, xlabel, log ? "count (log scale)" : "count");
}

// The values for which beyond(v) holds.
std::vector<double> values_where(const std::vector<double>& values,
                                 const std::function<bool(double)>& beyond) {
  std::vector<double> out;
  for (const double v : values) {
    if (beyond(v)) out.push_back(v);
  }
  return out;
}

// A limit's label on its line: the keyword and its value.
std::string limit_label(std::string_view keyword, const std::string& value) {
  return std::string(keyword) + " = " + value;
}

// A histogram of shares (call rates) over 0 .. 1 in 20 bins on a logarithmic count axis; when the
// filter is on, its limit as a dashed line and the shares below it in the limit's colour.
std::string share_histogram_svg(const std::vector<double>& shares, std::string_view title,
                                std::string_view xlabel, double limit, std::string_view keyword) {
  // The shares below the limit are binned over the same 0 .. 1 range in the same 20 bins as all
  // the shares, so each red bar sits on its own full bar. With the filter off, the pointer passed
  // is null and nothing is drawn in red.
  const Histogram below =
      bin_values(values_where(shares, [&](double v) { return v < limit; }), 0.0, 1.0, 20);
  return histogram_svg(bin_values(shares, 0.0, 1.0, 20), nice_axis(0.0, 1.0, 5), title, xlabel,
                       true, limit > 0 ? &below : nullptr, [&](SvgPlot& p) {
                         if (limit > 0)
                           p.vline(limit, limit_label(keyword, report_number(limit)), "limit");
                       });
}

// The count of finite values.
std::int64_t finite_count(const std::vector<double>& v) {
  // NaN and infinite entries are not counted. The sections use this count to decide whether a plot
  // has anything to show.
  return std::count_if(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// A scatter of (x, y): the points when they are few, shaded cells when many.
SvgPlot scatter_plot(const std::vector<double>& x, const std::vector<double>& y) {
  // A scatter draws each point when either vector has at most kMaxPoints entries. Otherwise the
  // pairs are binned into a 60 × 60 grid, and the axes follow the grid's extent rather than the
  // ranges of the values.
  auto [x0, x1] = finite_range(x);
  auto [y0, y1] = finite_range(y);
  if (std::min(x.size(), y.size()) <= kMaxPoints) {
    SvgPlot plot(nice_axis(x0, x1, 5, true), nice_axis(y0, y1, 5, true));
    plot.points(x, y);
    return plot;
  }
  const Grid2d grid = bin_pairs(x, y, kScatterCells, kScatterCells);
  SvgPlot plot(nice_axis(grid.x0, grid.x1, 5, true), nice_axis(grid.y0, grid.y1, 5, true));
  plot.cells(grid);
  return plot;
}

// The section ids passed to heading ("summary", "markers", "animals", "parent-progeny", "g",
// "g-a22", "pc") must match the anchors of this navigation bar.
void Page::write() {
  out_ +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>gmatrix quality-control report</title>\n<style>\n";
  out_ += kStyle;
  out_ += "</style>\n</head>\n<body>\n<h1>Quality-control report</h1>\n";
  out_ +=
      "<nav><a href=\"#summary\">Summary</a><a href=\"#markers\">Markers</a>"
      "<a href=\"#animals\">Animals</a><a href=\"#parent-progeny\">Parent-progeny</a>"
      "<a href=\"#g\">G</a><a href=\"#g-a22\">G against A22</a>"
      "<a href=\"#pc\">Principal components</a></nav>\n";
  summary();
  markers();
  animals();
  parent_progeny();
  g_checks();
  g_against_a22();
  principal_components();
  out_ += "</body>\n</html>\n";
}

void Page::summary() {
  heading("summary", "Summary");
  if (!cx_.markerfile.empty()) para("Genotypes: " + cx_.markerfile);
  if (!cx_.pedigreefile.empty()) para("Pedigree: " + cx_.pedigreefile);
  // The animals left are the rows of G, counted from idnum, or 0 when there is none. The animals
  // before the filters are those plus the removed ones.
  const auto nanimals = static_cast<std::int64_t>(cx_.idnum != nullptr ? cx_.idnum->size() : 0);
  const auto removed_animals = static_cast<std::int64_t>(qc_.removed_animals.size());
  // Two flex columns: counts and filter counts on the left, limits on the right. Both are closed
  // together after the limits table.
  out_ += "<div class=\"cols\">\n<div>\n";
  h3("Counts");
  table({"", "before the filters", "used for G"}, 2, [&](std::size_t i) {
    if (i == 0) {
      Row(out_).text("animals").count(nanimals + removed_animals).count(nanimals);
    } else {
      Row(out_).text("markers").count(cx_.nloci0).count(cx_.nloci);
    }
  });
  h3("Filter counts");
  if (qc_.counts.empty()) {
    absent(missing_filter_stat("filter count"));
  } else {
    table({"filter", "limit", "removed"}, qc_.counts.size(), [&](std::size_t i) {
      const FilterCount& c = qc_.counts[i];
      Row row(out_);
      row.text(c.filter);
      // A filter whose limit is a p-value shows it in p-value form; the other limits use
      // report_number.
      if (c.p_value) {
        row.p_value(c.limit, kNotComputed);
      } else {
        row.real(c.limit);
      }
      row.count(c.removed);
    });
  }
  out_ += "</div>\n<div>\n";
  h3("Limits");
  struct Limit {
    std::string_view keyword;
    std::string value;
    std::string_view meaning;
  };
  // A value of 0 for $MINHWEP reads "0 (off)". The conflict and G limits show the keyword that
  // switches off their check in place of a value when that check is off.
  const std::vector<Limit> limits = {
      {"$MINMAF", report_number(cx_.minmaf),
       "markers with a smaller minor allele frequency are not used"},
      {"$MINCALLMARKER", limit_text(plan_.mincall_marker),
       "markers with a smaller call rate are removed"},
      {"$MINCALLANIMAL", limit_text(plan_.mincall_animal),
       "animals with a smaller call rate are removed"},
      {"$MINHWEP", plan_.minhwe_p > 0 ? p_value_text(plan_.minhwe_p) : limit_text(0),
       "markers with a smaller Hardy-Weinberg p-value are removed"},
      {"$MAXPPCONFLICT", plan_.pp_check ? report_number(plan_.max_pp_conflict) : "($PPCHECK 0)",
       "parent-progeny pairs with a larger conflict rate are listed"},
      {"$MAXMKCONFLICT", plan_.pp_check ? report_number(plan_.max_mk_conflict) : "($PPCHECK 0)",
       "markers with a larger conflict rate over the pairs are listed"},
      {"$MAXGCORR", plan_.g_check ? report_number(plan_.max_gcorr) : "($GCHECK 0)",
       "pairs with a larger G_ij / sqrt(G_ii G_jj) over common markers are listed as possible "
       "duplicates"},
      {"$GDIAGSD", plan_.g_check ? report_number(plan_.gdiag_sd) : "($GCHECK 0)",
       "diagonals more standard deviations from the mean are listed"},
  };
  table({"keyword", "value", "meaning"}, limits.size(), [&](std::size_t i) {
    Row(out_).text(limits[i].keyword).num(limits[i].value).text(limits[i].meaning);
  });
  out_ += "</div>\n</div>\n";
  para(
      "Markers before the filters are those of the map; the markers used for G are those left "
      "by the map's exclusions, the filters and the minor allele frequency limit.");
  end_section();
}

void Page::markers() {
  heading("markers", "Markers");
  const FilterStats& st = qc_.stats;
  plots_begin();
  // Minor allele frequencies are binned over 0 .. 0.5 in 25 bins on a linear count axis. The
  // $MINMAF line is drawn only when that limit is positive.
  if (finite_count(st.marker_maf) > 0) {
    const Axis x = nice_axis(0.0, 0.5, 5);
    figure(histogram_svg(bin_values(st.marker_maf, 0.0, 0.5, 25), x, "Minor allele frequency",
                         "MAF", false, nullptr,
                         [&](SvgPlot& p) {
                           if (cx_.minmaf > 0) {
                             p.vline(cx_.minmaf, limit_label("$MINMAF", report_number(cx_.minmaf)),
                                     "limit");
                           }
                         }),
           "The spectrum of the minor allele frequencies of the markers the map and the filters "
           "leave (" +
               count_text(finite_count(st.marker_maf)) +
               " markers); those left of the dashed line are not used for G.");
  }
  if (finite_count(st.marker_call_rate) > 0) {
    figure(share_histogram_svg(st.marker_call_rate, "Marker call rate",
                               "share of the animals genotyped", plan_.mincall_marker,
                               "$MINCALLMARKER"),
           "Markers of the map (" + count_text(finite_count(st.marker_call_rate)) + ")" +
               (plan_.mincall_marker > 0
                    ? "; those left of the dashed line (in red) are removed."
                    : ". The filter is off ($MINCALLMARKER 0): no marker is removed by its call "
                      "rate."));
  }
  if (finite_count(st.marker_hwe_p) > 0) {
    // -log10 p, from the log10 taken where the p-value underflows to 0 (when recorded; else at
    // the 300 where the test's p-values end), and those of the markers below the limit.
    std::vector<double> logp, beyond;
    logp.reserve(st.marker_hwe_p.size());
    // Entries whose p is not finite are skipped. logp therefore holds one value per finite p, so
    // it is not empty whenever this plot is drawn.
    for (std::size_t l = 0; l < st.marker_hwe_p.size(); ++l) {
      const double p = st.marker_hwe_p[l];
      if (!std::isfinite(p)) continue;
      const double log10_p = hwe_log10_p(static_cast<std::int32_t>(l));
      // For example, p = 1e-8 gives 8; p = 0 with a recorded log10 of -400 gives 400; p = 0 with
      // no log10 gives 300. With $MINHWEP 0, the test p < 0 puts nothing in beyond.
      const double v = p > 0 ? -std::log10(p) : std::isfinite(log10_p) ? -log10_p : 300.0;
      logp.push_back(v);
      if (p < plan_.minhwe_p) beyond.push_back(v);
    }
    // The axis reaches at least the largest value, 1.2 times the limit and 1, so the limit line
    // lies inside the plot with room to its right. For example, $MINHWEP 1e-6 puts the line at 6
    // and the axis at 7.2 or more.
    const double limit = plan_.minhwe_p > 0 ? -std::log10(plan_.minhwe_p) : 0.0;
    const Axis x = nice_axis(0.0, std::max({finite_range(logp).second, 1.2 * limit, 1.0}), 5, true);
    // The removed markers are binned on the same axis range and bin count as all the markers, so
    // each red bar lines up with its full bar.
    const Histogram below = bin_values(beyond, x.lo, x.hi, 30);
    figure(histogram_svg(bin_values(logp, x.lo, x.hi, 30), x, "Hardy-Weinberg exact test",
                         "-log10 p", true, plan_.minhwe_p > 0 ? &below : nullptr,
                         [&](SvgPlot& p) {
                           if (plan_.minhwe_p > 0) {
                             p.vline(limit, limit_label("$MINHWEP", p_value_text(plan_.minhwe_p)),
                                     "limit");
                           }
                         }),
           std::string("Markers far right are far from Hardy-Weinberg equilibrium") +
               (plan_.minhwe_p > 0
                    ? "; those right of the dashed line (in red) are removed."
                    : ". The filter is off ($MINHWEP 0): no marker is removed by the test."));
  }
  plots_end();
  // The notes for statistics that were not recorded come after the plots block, so a missing plot
  // leaves no empty figure behind.
  if (finite_count(st.marker_maf) == 0)
    absent("No minor allele frequency was recorded in this run.");
  if (finite_count(st.marker_call_rate) == 0) absent(missing_filter_stat("marker call rate"));
  if (finite_count(st.marker_hwe_p) == 0) absent(missing_filter_stat("Hardy-Weinberg p-value"));

  h3("Markers removed");
  if (qc_.removed_markers.empty()) {
    // The note depends on whether a marker filter was on, so "removed none" is not confused with
    // "not asked".
    absent(plan_.mincall_marker > 0 || plan_.minhwe_p > 0
               ? "The marker filters removed no marker."
               : "Not asked: $MINCALLMARKER and $MINHWEP are 0.");
  } else {
    table(with_place({"marker"}, {"reason", "statistic"}), qc_.removed_markers.size(),
          [&](std::size_t i) {
            const RemovedMarker& m = qc_.removed_markers[i];
            Row row(out_);
            place(row.text(m.name), m.locus).text(m.reason);
            // A marker removed by the HWE test shows its statistic as a p-value, using the log10
            // recorded at its locus when p underflowed to 0.
            if (m.reason == "HWE") {
              row.p_value(m.statistic, hwe_log10_p(m.locus));
            } else {
              row.real(m.statistic);
            }
          });
  }
  end_section();
}

void Page::animals() {
  heading("animals", "Animals");
  const FilterStats& st = qc_.stats;
  if (finite_count(st.animal_call_rate) > 0) {
    plots_begin();
    figure(share_histogram_svg(st.animal_call_rate, "Animal call rate",
                               "share of the markers genotyped", plan_.mincall_animal,
                               "$MINCALLANIMAL"),
           "Animals of the marker file (" + count_text(finite_count(st.animal_call_rate)) +
               "), over the markers left by the marker filters" +
               (plan_.mincall_animal > 0
                    ? "; those left of the dashed line (in red) are removed."
                    : ". The filter is off ($MINCALLANIMAL 0): no animal is removed."));
    plots_end();
  } else {
    absent(missing_filter_stat("animal call rate"));
  }
  h3("Animals removed");
  if (qc_.removed_animals.empty()) {
    absent(plan_.mincall_animal > 0 ? "The animal filter removed no animal."
                                    : "Not asked: $MINCALLANIMAL is 0.");
  } else {
    // The IDs come from each RemovedAnimal itself, not from RowNames, whose rows are only the
    // animals kept in G.
    table({"marker-file ID", "new ID", "reason", "statistic"}, qc_.removed_animals.size(),
          [&](std::size_t i) {
            const RemovedAnimal& a = qc_.removed_animals[i];
            Row(out_).text(a.idori).count(a.idnew).text(a.reason).real(a.statistic);
          });
  }
  end_section();
}

void Page::parent_progeny() {
  heading("parent-progeny", "Parent-progeny conflicts");
  if (!plan_.pp_check) {
    absent("Not asked: $PPCHECK is 0.");
    end_section();
    return;
  }
  // There are three early exits in this section (not asked, no result recorded, no pairs). Each
  // one closes the section before returning.
  if (!qc_.parent_progeny) {
    absent("The check was asked, but this run recorded no result of it.");
    end_section();
    return;
  }
  const ParentProgenyStats& pp = *qc_.parent_progeny;
  para("Genotyped parent-progeny pairs checked: " + count_text(pp.pairs) +
       ". A conflict is a marker where parent and offspring are opposing homozygotes.");
  if (pp.pairs == 0) {
    absent("No pair of the pedigree has both parent and offspring genotyped.");
    end_section();
    return;
  }
  if (finite_count(pp.pair_rates) > 0) {
    // The axis reaches at least twice $MAXPPCONFLICT, so the limit line never sits at the right
    // edge. With a limit of 0.01 and a largest rate of 0.003, the axis ends at 0.02.
    const double hi = std::max(finite_range(pp.pair_rates).second, 2 * plan_.max_pp_conflict);
    const Axis x = nice_axis(0.0, hi, 5, true);
    // The strict > matches the listing of pairs "above" the limit; a pair exactly at the limit
    // stays in the blue bars.
    const Histogram above =
        bin_values(values_where(pp.pair_rates, [&](double v) { return v > plan_.max_pp_conflict; }),
                   x.lo, x.hi, 30);
    plots_begin();
    figure(histogram_svg(bin_values(pp.pair_rates, x.lo, x.hi, 30), x, "Conflict rate of the pairs",
                         "share of the markers in conflict", true, &above,
                         [&](SvgPlot& p) {
                           p.vline(
                               plan_.max_pp_conflict,
                               limit_label("$MAXPPCONFLICT", report_number(plan_.max_pp_conflict)),
                               "limit");
                         }),
           "Pairs right of the dashed line (in red) are listed below: a wrong parent in the "
           "pedigree, or a sample swap.");
    plots_end();
  }
  h3("Pairs above the limit");
  if (pp.listed.empty()) {
    absent("No pair has a conflict rate above $MAXPPCONFLICT = " +
           report_number(plan_.max_pp_conflict) + ".");
  } else {
    table({"offspring", "new ID", "parent", "new ID", "role", "conflicts", "markers compared",
           "rate"},
          pp.listed.size(), [&](std::size_t i) {
            const PairConflict& c = pp.listed[i];
            // The marker-file IDs are looked up from the new IDs. When no row of G has a new ID,
            // its text cell is left empty.
            Row(out_)
                .text(names_.idori_of_new(c.offspring))
                .count(c.offspring)
                .text(names_.idori_of_new(c.parent))
                .count(c.parent)
                .text(c.role)
                .count(c.conflicts)
                .count(c.compared)
                .real(c.rate);
          });
  }
  h3("Markers above the limit");
  if (pp.markers_listed.empty()) {
    absent("No marker has a conflict rate above $MAXMKCONFLICT = " +
           report_number(plan_.max_mk_conflict) + ".");
  } else {
    table(with_place({"marker"}, {"pairs in conflict", "pairs genotyped", "rate"}),
          pp.markers_listed.size(), [&](std::size_t i) {
            const MarkerConflict& m = pp.markers_listed[i];
            place(Row(out_).text(m.name), m.locus).count(m.conflicts).count(m.pairs).real(m.rate);
          });
  }
  end_section();
}

void Page::g_checks() {
  heading("g", "G: diagonal, off-diagonals and duplicates");
  if (!qc_.g) {
    absent(plan_.g_check ? "G was not checked in this run: no result was recorded."
                         : "Not asked: $GCHECK is 0.");
    end_section();
    return;
  }
  const GCheckStats& g = *qc_.g;
  para("G as the product makes it, before any adjustment. Mean diagonal " +
       report_number(g.mean_diag) + ", standard deviation " + report_number(g.sd_diag) + ".");
  plots_begin();
  if (finite_count(g.diagonal) > 0) {
    auto [lo, hi] = finite_range(g.diagonal);
    // The limits are mean ± $GDIAGSD standard deviations: a mean of 1.0, an SD of 0.05 and
    // $GDIAGSD 3 give 0.85 and 1.15. The axis is widened to include both lines only when they are
    // finite and the SD is positive.
    const double lo_limit = g.mean_diag - plan_.gdiag_sd * g.sd_diag;
    const double hi_limit = g.mean_diag + plan_.gdiag_sd * g.sd_diag;
    const bool limits = std::isfinite(lo_limit) && std::isfinite(hi_limit) && g.sd_diag > 0;
    if (limits) lo = std::min(lo, lo_limit), hi = std::max(hi, hi_limit);
    const Axis x = nice_axis(lo, hi, 5, true);
    // The diagonals of the animals listed below, in the limit's colour.
    std::vector<double> listed;
    for (const DiagonalOutlier& o : g.outliers) listed.push_back(o.diagonal);
    // The outliers' diagonals are binned on the same axis and bins as all the diagonals, so they
    // overlay their own bars in red.
    const Histogram out = bin_values(listed, x.lo, x.hi, 30);
    const std::string sds = report_number(plan_.gdiag_sd);
    figure(histogram_svg(bin_values(g.diagonal, x.lo, x.hi, 30), x, "Diagonal of G", "G_ii", true,
                         &out,
                         [&](SvgPlot& p) {
                           // Without valid limits, no line is drawn, although the outliers may
                           // still be shaded.
                           if (!limits) return;
                           p.vline(lo_limit, "mean - " + sds + " SD", "limit");
                           p.vline(hi_limit, "mean + " + sds + " SD", "limit");
                         }),
           "Animals outside the dashed lines (mean ± $GDIAGSD = " + sds +
               " standard deviations), in red, are listed below: inbred, contaminated or "
               "mixed-up samples.");
  }
  // The off-diagonal histogram is already binned; its own lo and hi give the axis, with no further
  // binning here.
  if (!g.off_diagonal.counts.empty()) {
    figure(histogram_svg(g.off_diagonal, nice_axis(g.off_diagonal.lo, g.off_diagonal.hi, 5),
                         "Off-diagonal elements of G", "G_ij", true),
           "Pairs far to the right are close relatives or duplicates.");
  }
  plots_end();
  if (finite_count(g.diagonal) == 0) absent("G's diagonal was not recorded in this run.");
  if (g.off_diagonal.counts.empty())
    absent("G's off-diagonal elements were not recorded in this run.");

  h3("Possible duplicates");
  if (g.duplicates.empty()) {
    absent("No pair has G_ij / sqrt(G_ii G_jj) over common markers above $MAXGCORR = " +
           report_number(plan_.max_gcorr) + ".");
  } else {
    para(
        "Clones and identical twins are legitimate; other pairs are one animal under two IDs or a "
        "sample mix-up. Nothing was removed.");
    table({"animal 1", "new ID", "animal 2", "new ID", "G_ij",
           "G_ij / sqrt(G_ii G_jj) over common markers"},
          g.duplicates.size(), [&](std::size_t i) {
            const DuplicatePair& d = g.duplicates[i];
            // The new IDs go in through num rather than count, because idnew returns text that may
            // be empty.
            Row(out_)
                .text(names_.idori(d.row1))
                .num(names_.idnew(d.row1))
                .text(names_.idori(d.row2))
                .num(names_.idnew(d.row2))
                .real(d.g)
                .real(d.correlation);
          });
  }
  h3("Diagonals out of range");
  if (g.outliers.empty()) {
    absent("No diagonal is more than $GDIAGSD = " + report_number(plan_.gdiag_sd) +
           " standard deviations from the mean.");
  } else {
    // A22_ii = 1 + F beside G_ii, when the run compared G with A22: an animal inbred in the
    // pedigree has both high; a G_ii far from its A22_ii points at the sample or the pedigree.
    const bool with_a22 = g.a22.has_value();
    // with_a22 decides both the two extra headings and the two extra cells in each row, so the
    // headings and the rows always have the same width.
    if (with_a22) {
      para(
          "Beside G_ii, the animal's A22_ii = 1 + F from the pedigree: an inbred animal has both "
          "high, while a G_ii far from its A22_ii points at the sample (contaminated or mixed up) "
          "or at the pedigree.");
    }
    std::vector<std::string_view> heads = {"animal", "new ID", "G_ii"};
    if (with_a22) heads.insert(heads.end(), {"A22_ii", "F (A22_ii - 1)"});
    heads.push_back("standard deviations from the mean");
    table(heads, g.outliers.size(), [&](std::size_t i) {
      const DiagonalOutlier& o = g.outliers[i];
      Row row(out_);
      row.text(names_.idori(o.row)).num(names_.idnew(o.row)).real(o.diagonal);
      if (with_a22) row.real(o.a22).real(o.a22 - 1.0);
      row.real(o.sds);
    });
    if (!with_a22) {
      para(
          "A22_ii (1 + F, the inbreeding from the pedigree), which tells an inbred animal from a "
          "bad sample, stands beside G_ii when the run reads the pedigree (for A11 or $PPCHECK "
          "1).");
    }
  }
  end_section();
}

void Page::g_against_a22() {
  heading("g-a22", "G against A22");
  if (!plan_.a22_compare) {
    absent(plan_.g_check
               ? "Not available: no pedigree was read in this run (G is compared with A22 when "
                 "the run reads the pedigree, for A11 or $PPCHECK 1)."
               : "Not asked: $GCHECK is 0.");
    end_section();
    return;
  }
  if (!qc_.g || !qc_.g->a22) {
    absent("The comparison was asked, but this run recorded no result of it.");
    end_section();
    return;
  }
  const GA22Comparison& c = *qc_.g->a22;
  // The individual points are preferred. The grid is used only when the points are absent and the
  // grid has counts and positive dimensions.
  const bool have_points = !c.points_a.empty() && !c.points_g.empty();
  const bool have_grid = !c.scatter.counts.empty() && c.scatter.nx > 0 && c.scatter.ny > 0;
  if (have_points || have_grid) {
    // With points, each axis spans the finite range of its values; with the grid, the axes span
    // the grid's recorded extent.
    SvgPlot plot = have_points ? SvgPlot(nice_axis(finite_range(c.points_a).first,
                                                   finite_range(c.points_a).second, 5, true),
                                         nice_axis(finite_range(c.points_g).first,
                                                   finite_range(c.points_g).second, 5, true))
                               : SvgPlot(nice_axis(c.scatter.x0, c.scatter.x1, 5, true),
                                         nice_axis(c.scatter.y0, c.scatter.y1, 5, true));
    if (have_points) {
      plot.points(c.points_a, c.points_g);
    } else {
      plot.cells(c.scatter);
    }
    // The dotted reference line is G = A22 (intercept 0, slope 1). The solid line is the
    // off-diagonal regression, drawn on the same axes.
    plot.line_ab(0.0, 1.0, "ref");
    plot.line_ab(c.intercept_off, c.slope_off, "fit");
    plots_begin();
    figure(plot.finish("G against A22, off-diagonal pairs", "A22_ij", "G_ij"),
           std::string(have_points ? "Each point is a pair of animals"
                                   : "Each cell's shade is the number of pairs in it (darker: "
                                     "more)") +
               "; solid line: the regression of G on A22, dotted line: G = A22.");
    plots_end();
  } else {
    absent("No pair was recorded for the scatter of G against A22.");
  }
  table({"", "G", "A22"}, 2, [&](std::size_t i) {
    if (i == 0) {
      Row(out_).text("mean diagonal").real(c.g_mean_diag).real(c.a_mean_diag);
    } else {
      Row(out_).text("mean off-diagonal").real(c.g_mean_off).real(c.a_mean_off);
    }
  });
  table({"regression of G on A22", "slope", "intercept"}, 2, [&](std::size_t i) {
    if (i == 0) {
      Row(out_).text("off-diagonal pairs").real(c.slope_off).real(c.intercept_off);
    } else {
      Row(out_).text("diagonals").real(c.slope_diag).real(c.intercept_diag);
    }
  });
  // The correlation is optional: it is empty when no pair reaches A22 0.02, and a note is written
  // instead of a number.
  if (c.correlation) {
    para("Correlation of G and A22 over the " + count_text(c.related_pairs) +
         " off-diagonal pairs with A22 at least 0.02: " + report_number(*c.correlation) + ".");
  } else {
    absent(
        "Correlation of G and A22: none, since no off-diagonal pair has A22 at least 0.02 "
        "(the correlation would be over an empty set).");
  }
  end_section();
}

void Page::principal_components() {
  heading("pc", "Principal components of G");
  // "Not asked" appears only when there is no G result and the G check is off. Any other gap, such
  // as an empty PC vector, reads as not computed.
  if (!qc_.g || qc_.g->pc1.empty() || qc_.g->pc2.empty()) {
    absent(!qc_.g && !plan_.g_check ? "Not asked: $GCHECK is 0."
                                    : "The principal components were not computed in this run.");
    end_section();
    return;
  }
  const GCheckStats& g = *qc_.g;
  // Each eigenvalue is shown as a percentage of the trace with one decimal: an eigenvalue of 12.34
  // with a trace of 200 gives "6.2 % of the trace". The percentage is left out when the trace is
  // not positive.
  const auto share = [&](double e) {
    return g.trace > 0 ? " (" + fixed_number(100.0 * e / g.trace, 1) + " % of the trace)"
                       : std::string();
  };
  SvgPlot plot = scatter_plot(g.pc1, g.pc2);
  plots_begin();
  figure(plot.finish("First two principal components of G", "PC 1" + share(g.eigen1),
                     "PC 2" + share(g.eigen2)),
         g.pc1.size() <= kMaxPoints
             ? "Each point is an animal; groups are breeds, lines or families, and lone points "
               "stand apart from the rest."
             : "Each cell's shade is the number of animals in it (darker: more).");
  plots_end();
  table({"", "eigenvalue", "share of the trace"}, 2, [&](std::size_t i) {
    const double e = i == 0 ? g.eigen1 : g.eigen2;
    // The table gives the share as a fraction through report_number, while the axis labels give it
    // as a percentage.
    Row(out_).text(i == 0 ? "PC 1" : "PC 2").real(e).real(g.trace > 0 ? e / g.trace : kNotComputed);
  });
  end_section();
}

}  // namespace

// Appends to out without clearing it. The temporary Page, with its references, lives only until
// write returns.
void qc_report_html(const QcResults& qc, const ReportContext& context, std::string& out) {
  Page(qc, context, out).write();
}

}  // namespace gm
