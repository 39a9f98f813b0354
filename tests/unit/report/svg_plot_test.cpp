// The SVG writers of the report: round ticks, logarithmic count axes, the scales from data to
// pixels, the bins, the shaded cells, the clipping of lines to the plot area, and labels kept
// apart (checked on the text boxes the SVG's coordinates give, tests/svg_text_boxes.hpp).

#include "report/svg_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../svg_text_boxes.hpp"
#include "report/html_text.hpp"
#include "text_count.hpp"

namespace gm {
namespace {

struct AxisCase {
  double lo, hi;
  int target;
  bool extend;
  double step, axis_lo, axis_hi;
  int decimals;
  std::vector<double> ticks;
};

TEST(SvgPlot, NiceAxesHaveRoundTicks) {
  const AxisCase cases[] = {
      // A call rate: ticks at fifths, the axis kept at [0, 1].
      {0.0, 1.0, 5, false, 0.2, 0.0, 1.0, 1, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      // The MAF range.
      {0.0, 0.5, 5, false, 0.1, 0.0, 0.5, 1, {0.0, 0.1, 0.2, 0.3, 0.4, 0.5}},
      // A count axis that ends on a labelled value.
      {0.0, 37.0, 4, true, 10.0, 0.0, 40.0, 0, {0.0, 10.0, 20.0, 30.0, 40.0}},
      // G's diagonal: extended outward to multiples of 0.05.
      {0.93, 1.12, 5, true, 0.05, 0.9, 1.15, 2, {0.9, 0.95, 1.0, 1.05, 1.1, 1.15}},
      // Off-diagonals across zero, ticks inside the range.
      {-0.23, 0.61, 4, false, 0.2, -0.23, 0.61, 1, {-0.2, 0.0, 0.2, 0.4, 0.6}},
      // One value: a unit range around it.
      {1.0, 1.0, 5, false, 0.2, 0.5, 1.5, 1, {0.6, 0.8, 1.0, 1.2, 1.4}},
      // Tiny values keep their decimals.
      {0.0, 3e-4, 3, true, 1e-4, 0.0, 3e-4, 4, {0.0, 1e-4, 2e-4, 3e-4}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
    const Axis a = nice_axis(c.lo, c.hi, c.target, c.extend);
    EXPECT_DOUBLE_EQ(a.step, c.step);
    EXPECT_NEAR(a.lo, c.axis_lo, 1e-12);
    EXPECT_NEAR(a.hi, c.axis_hi, 1e-12);
    EXPECT_EQ(a.decimals, c.decimals);
    ASSERT_EQ(a.ticks.size(), c.ticks.size());
    for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(a.ticks[i], c.ticks[i], 1e-12);
  }
  // A range that is not finite gives a usable axis, not NaN ticks.
  const Axis bad = nice_axis(std::nan(""), 1.0);
  EXPECT_FALSE(bad.ticks.empty());
  for (const double t : bad.ticks) EXPECT_TRUE(std::isfinite(t));
}

TEST(SvgPlot, TickLabels) {
  EXPECT_EQ(tick_label(0.30000000000000004, 1), "0.3");
  EXPECT_EQ(tick_label(-1e-17, 2), "0.00");
  EXPECT_EQ(tick_label(-0.2, 1), "-0.2");
  EXPECT_EQ(tick_label(40.0, 0), "40");
  EXPECT_EQ(tick_label(2e-4, 4), "0.0002");
}

TEST(SvgPlot, ScalesMapTheAxesOntoThePlotArea) {
  // 420 x 260 pixels, plot area from x 58 to 406 and from y 220 (bottom) up to 26.
  const SvgPlot plot(nice_axis(0.0, 1.0), nice_axis(0.0, 10.0));
  EXPECT_DOUBLE_EQ(plot.px(0.0), 58.0);
  EXPECT_DOUBLE_EQ(plot.px(1.0), 406.0);
  EXPECT_DOUBLE_EQ(plot.px(0.5), 232.0);
  EXPECT_DOUBLE_EQ(plot.py(0.0), 220.0);
  EXPECT_DOUBLE_EQ(plot.py(10.0), 26.0);
}

TEST(SvgPlot, BinsTakeTheFiniteValuesInRange) {
  // 1.0 is the upper end: the last bin; 1.2 and NaN are left out.
  const Histogram h = bin_values({0.0, 0.25, 0.5, 1.0, 1.2, -0.1, std::nan("")}, 0.0, 1.0, 2);
  EXPECT_EQ(h.counts, (std::vector<std::int64_t>{2, 2}));
  const Grid2d g = bin_pairs({0.0, 1.0, 1.0, std::nan("")}, {0.0, 2.0, 2.0, 5.0}, 2, 2);
  EXPECT_DOUBLE_EQ(g.x1, 1.0);
  EXPECT_DOUBLE_EQ(g.y1, 2.0);
  EXPECT_EQ(g.counts, (std::vector<std::int64_t>{1, 0, 0, 2}));
}

TEST(SvgPlot, BarsStandOnTheAxis) {
  SvgPlot plot(nice_axis(0.0, 1.0), nice_axis(0.0, 10.0));
  plot.bars(Histogram{.lo = 0.0, .hi = 1.0, .counts = {10, 0, 5, 0}});
  const std::string svg = plot.finish("t", "x", "y");
  // Two bars (empty bins draw nothing): the first from x 58 over a quarter of the width, up to 10.
  EXPECT_EQ(occurrences(svg, "<rect class=\"bar\""), 2u);
  EXPECT_NE(svg.find("<rect class=\"bar\" x=\"58.0\" y=\"26.0\" width=\"87.0\" height=\"194.0\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("x=\"232.0\" y=\"123.0\" width=\"87.0\" height=\"97.0\""), std::string::npos);
}

TEST(SvgPlot, FineGridsAreMergedIntoAtMost80By80ShadedCells) {
  Grid2d g{.x0 = 0,
           .x1 = 1,
           .y0 = 0,
           .y1 = 1,
           .nx = 160,
           .ny = 160,
           .counts = std::vector<std::int64_t>(160 * 160, 1)};
  g.counts[0] = 0;
  SvgPlot plot(nice_axis(0.0, 1.0), nice_axis(0.0, 1.0));
  plot.cells(g);
  const std::string svg = plot.finish("t", "x", "y");
  EXPECT_EQ(occurrences(svg, "<rect x="), 80u * 80u);
  // Each merged cell holds 4 pairs, the first 3.
  EXPECT_EQ(occurrences(svg, "<title>4</title>"), 80u * 80u - 1);
  EXPECT_EQ(occurrences(svg, "<title>3</title>"), 1u);
  EXPECT_EQ(cell_colour(4, 4), "#08306b");
  EXPECT_EQ(cell_colour(0, 4), "#dbe9f6");
}

TEST(SvgPlot, LinesAreClippedToThePlotArea) {
  SvgPlot plot(nice_axis(0.0, 1.0), nice_axis(0.0, 0.5));
  plot.line_ab(0.0, 1.0, "fit");   // leaves the area at the top, at x = 0.5
  plot.line_ab(2.0, 0.0, "none");  // above the area: not drawn
  plot.vline(0.25, "a<b", "limit");
  plot.vline(3.0, "out", "limit");  // outside: not drawn
  const std::string svg = plot.finish("t", "x", "y");
  EXPECT_NE(svg.find("<line class=\"fit\" x1=\"58.0\" y1=\"220.0\" x2=\"232.0\" y2=\"26.0\"/>"),
            std::string::npos)
      << svg;
  EXPECT_EQ(svg.find("class=\"none\""), std::string::npos);
  EXPECT_EQ(occurrences(svg, "<line class=\"limit\""), 1u);
  EXPECT_NE(svg.find(">a&lt;b</text>"), std::string::npos);
}

TEST(SvgPlot, CountAxesLinearOrLogarithmic) {
  // Linear: as a count axis always was, 0 to a round value over the largest count.
  const Axis lin = count_axis(37, false);
  EXPECT_FALSE(lin.log_count);
  EXPECT_DOUBLE_EQ(lin.hi, 40.0);
  EXPECT_EQ(lin.ticks.size(), 5u);
  // Logarithmic: 0 and the powers of ten up to the first at or over the largest count.
  const Axis log = count_axis(40000, true);
  EXPECT_TRUE(log.log_count);
  EXPECT_DOUBLE_EQ(log.lo, 0.0);
  EXPECT_DOUBLE_EQ(log.hi, 1e5);
  EXPECT_EQ(log.ticks, (std::vector<double>{0, 1, 10, 100, 1000, 1e4, 1e5}));
  std::vector<std::string> labels;
  for (const double t : log.ticks) labels.push_back(tick_label(log, t));
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "10", "100", "1000", "10⁴", "10⁵"}));
  // Ten decades: every other one labelled.
  EXPECT_EQ(count_axis(5000000000, true).ticks,
            (std::vector<double>{0, 1, 100, 1e4, 1e6, 1e8, 1e10}));
  // A bin of a few still gets one decade.
  EXPECT_EQ(count_axis(3, true).ticks, (std::vector<double>{0, 1, 10}));
}

// On a logarithmic count axis a bin of 1 beside one of 40,000 is a bar a reader sees (on a linear
// axis it would be 1/200 of a pixel high).
TEST(SvgPlot, ABinOfOneShowsBesideOneOfFortyThousand) {
  SvgPlot plot(nice_axis(0.0, 1.0), count_axis(40000, true));
  EXPECT_DOUBLE_EQ(plot.py(0.0), 220.0);
  EXPECT_DOUBLE_EQ(plot.py(1e5), 26.0);
  EXPECT_GT(plot.py(0.0) - plot.py(1.0), 10.0);
  plot.bars(Histogram{.lo = 0.0, .hi = 1.0, .counts = {40000, 0, 0, 1}});
  plot.bars(Histogram{.lo = 0.0, .hi = 1.0, .counts = {0, 0, 0, 1}}, "beyond");
  const std::string svg = plot.finish("t", "x", "count (log scale)");
  EXPECT_EQ(occurrences(svg, "<rect class=\"bar\""), 2u);
  EXPECT_EQ(occurrences(svg, "<rect class=\"beyond\""), 1u);
  EXPECT_NE(svg.find(">10⁴</text>"), std::string::npos);
  EXPECT_TRUE(svg_check::text_faults(svg).empty());
}

// The text boxes of the old layout: the y label at x = 14 and tick labels ending at x = 52, which
// a 7-digit count runs into. The check finds it, and the plot now moves its area right of them.
TEST(SvgPlot, TheYLabelKeepsClearOfLongTickLabels) {
  const std::string old_layout =
      "<svg viewBox=\"0 0 420 260\" width=\"420\" height=\"260\" role=\"img\" aria-label=\"t\">"
      "<text x=\"52.0\" y=\"126.5\" text-anchor=\"end\">3000000</text>"
      "<text x=\"14\" y=\"123.0\" text-anchor=\"middle\" transform=\"rotate(-90 14 123.0)\">"
      "count</text></svg>";
  const std::vector<std::string> faults = svg_check::text_faults(old_layout);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "\"3000000\" overlaps \"count\"");

  SvgPlot plot(nice_axis(0.0, 1.0), count_axis(3000000, false));
  EXPECT_GT(plot.px(0.0), 58.0);
  plot.bars(Histogram{.lo = 0.0, .hi = 1.0, .counts = {3000000, 1234567}});
  const std::string svg = plot.finish("Off-diagonal elements of G", "G_ij", "count");
  EXPECT_NE(svg.find(">3000000</text>"), std::string::npos);
  EXPECT_EQ(svg_check::text_faults(svg), std::vector<std::string>{});
  // A short axis keeps the plot area where it was.
  EXPECT_DOUBLE_EQ(SvgPlot(nice_axis(0.0, 1.0), count_axis(80, false)).px(0.0), 58.0);
}

// Ticks closer than their labels: a label that would run into the one before it is left out, on
// either axis; lines close together put their labels one under the other.
TEST(SvgPlot, LabelsThatWouldCollideAreLeftOutOrMovedDown) {
  // Ten decades on 194 pixels: 0 and 1 are 6 pixels apart, so "0" is not written.
  SvgPlot plot(nice_axis(0.0, 1.0, 40), count_axis(5000000000, true));
  plot.vline(0.30, "$MINCALLMARKER = 0.3", "limit");
  plot.vline(0.32, "mean - 4 SD", "limit");
  const std::string svg = plot.finish("t", "x", "count (log scale)");
  EXPECT_EQ(svg.find(">0</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1</text>"), std::string::npos);
  EXPECT_NE(svg.find(" y=\"37.0\" text-anchor=\"start\">$MINCALLMARKER = 0.3</text>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find(" y=\"50.0\" text-anchor=\"start\">mean - 4 SD</text>"), std::string::npos);
  EXPECT_EQ(svg_check::text_faults(svg), std::vector<std::string>{});
  // Without the rules the same ticks and lines give labels on top of each other.
  const std::string crowded =
      "<svg viewBox=\"0 0 420 260\"><text x=\"52\" y=\"223.5\" text-anchor=\"end\">0</text>"
      "<text x=\"52\" y=\"217.7\" text-anchor=\"end\">1</text>"
      "<text class=\"mark\" x=\"165\" y=\"37\" text-anchor=\"start\">$MINCALLMARKER = 0.3</text>"
      "<text class=\"mark\" x=\"172\" y=\"37\" text-anchor=\"start\">mean - 4 SD</text></svg>";
  EXPECT_EQ(svg_check::text_faults(crowded).size(), 2u);
}

TEST(SvgPlot, TextBoxesFollowTheAnchorAndTheRotation) {
  const svg_check::SvgText t = svg_check::text_boxes(
      "<svg viewBox=\"0 0 420 260\"><text x=\"100\" y=\"50\" text-anchor=\"end\">10</text>"
      "<text x=\"14\" y=\"123\" text-anchor=\"middle\" transform=\"rotate(-90 14 123)\">"
      "ab&amp;</text></svg>");
  EXPECT_DOUBLE_EQ(t.width, 420.0);
  EXPECT_DOUBLE_EQ(t.height, 260.0);
  ASSERT_EQ(t.boxes.size(), 2u);
  EXPECT_NEAR(t.boxes[0].x0, 100 - 1.02 * 2 * 0.64 * 11, 1e-9);
  EXPECT_NEAR(t.boxes[0].x1, 100.0, 1e-9);
  EXPECT_NEAR(t.boxes[0].y0, 50 - 0.76 * 11, 1e-9);
  // Rotated by -90 degrees about (14, 123): upright, centred on y 123, the glyphs' tops to the
  // left.
  EXPECT_EQ(t.boxes[1].text, "ab&");
  const double w = 1.02 * (0.62 + 0.64 + 0.78) * 11;
  EXPECT_NEAR(t.boxes[1].y0, 123 - w / 2, 1e-9);
  EXPECT_NEAR(t.boxes[1].y1, 123 + w / 2, 1e-9);
  EXPECT_NEAR(t.boxes[1].x0, 14 - 0.76 * 11, 1e-9);
  EXPECT_NEAR(t.boxes[1].x1, 14 + 0.24 * 11, 1e-9);
}

}  // namespace
}  // namespace gm
