#pragma once
// Small writers of inline SVG plots for the quality-control report: a linear axis with round ticks
// or a logarithmic count axis, histogram bars, scatter points, shaded cells of a binned scatter and
// straight lines. The text is the same bytes for the same input (coordinates rounded to a tenth of
// a pixel), so that the report of a run can be compared with that of another. The layout keeps
// the labels apart: the plot area moves right of the widest tick label of the y axis, tick labels
// that would run into their neighbours are left out, and a limit's label goes below another it
// would cover.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qc/qc_results.hpp"

namespace gm {

// A linear axis over [lo, hi] with its ticks: multiples of step (1, 2 or 5 times a power of ten),
// labelled with `decimals` digits after the point. A logarithmic count axis (log_count) places a
// count c at log10(1 + c), so that 0 is its foot and a bin of 1 among bins of 40,000 still shows;
// its ticks are 0 and powers of ten.
struct Axis {
  double lo = 0.0, hi = 1.0;
  double step = 0.5;
  int decimals = 1;
  std::vector<double> ticks;
  bool log_count = false;
};

// About `target` ticks over [lo, hi]. With `extend`, lo and hi move out to the nearest ticks (a
// count axis that ends on a labelled value); otherwise the axis keeps [lo, hi] and the ticks fall
// inside it. An empty or non-finite range becomes a unit range around its value.
Axis nice_axis(double lo, double hi, int target = 5, bool extend = false);

// A count axis from 0 up to at least max: linear with about 4 round ticks, or logarithmic
// (log_count) up to the next power of ten, with at most 6 powers of ten labelled.
Axis count_axis(std::int64_t max, bool log);

// A tick's label: fixed form with the axis's decimals; a value that rounds to zero never shows "-".
std::string tick_label(double v, int decimals);
// A tick's label on the axis: on a logarithmic count axis "0", "1", "10", "100", "1000", then
// powers of ten ("10⁴").
std::string tick_label(const Axis& axis, double v);

// The width in pixels of a line of text of font_px pixels in the report's sans-serif font, taken
// as DejaVu Sans (the widest of the usual ones; Arial and Liberation Sans are narrower) and a
// little wide: for the layout of the labels.
double text_width(std::string_view utf8, double font_px);

// Equal-width bins over [lo, hi] of the finite values (a value at hi falls in the last bin; values
// outside are left out).
Histogram bin_values(const std::vector<double>& values, double lo, double hi, int bins);

// Counts of pairs (x[i], y[i]) in nx x ny equal cells over the range of the finite pairs.
Grid2d bin_pairs(const std::vector<double>& x, const std::vector<double>& y, int nx, int ny);

// The smallest and largest finite value; {0, 0} when there is none.
std::pair<double, double> finite_range(const std::vector<double>& values);

// One plot: a frame of width x height pixels with the plot area inside margins, its axes, the
// marks added in order, and the labels.
class SvgPlot {
 public:
  SvgPlot(Axis x, Axis y, int width = 420, int height = 260);

  // Pixel coordinates of a data value.
  double px(double x) const;
  double py(double y) const;

  // A bar per bin from zero up to its count (y axis: counts), of the CSS class css_class.
  void bars(const Histogram& h, std::string_view css_class = "bar");
  // A small circle per finite pair.
  void points(const std::vector<double>& x, const std::vector<double>& y);
  // A cell per non-empty bin, the darker the more pairs (on a logarithmic scale of the count).
  void cells(const Grid2d& grid);
  // The line y = a + b x across the plot area.
  void line_ab(double a, double b, std::string_view css_class);
  // A vertical line at x over the whole plot area, with a short label at its top (below the
  // label of an earlier line that it would cover).
  void vline(double x, std::string_view label, std::string_view css_class);

  // The whole <svg> element; title, xlabel and ylabel are escaped for HTML.
  std::string finish(std::string_view title, std::string_view xlabel,
                     std::string_view ylabel) const;

 private:
  void segment(double x0, double y0, double x1, double y1, std::string_view css_class);
  double y_value(double y) const;  // y on the axis's scale (log10(1 + y) on a log count axis)
  Axis x_, y_;
  int width_, height_;
  double left_, right_, top_, bottom_;  // the plot area in pixels
  std::string marks_;
  struct Box {
    double x0, x1, y0, y1;
  };
  std::vector<Box> mark_labels_;  // the labels of the vertical lines so far
};

// The fill of a shaded cell holding `count` pairs when the fullest holds `max`: from a pale to a
// dark blue, "#rrggbb".
std::string cell_colour(std::int64_t count, std::int64_t max);

}  // namespace gm
