/*
 * Turns report data into inline SVG plots as text. nice_axis and count_axis choose an axis's range
 * and ticks; bin_values and bin_pairs count values into a Histogram or a Grid2d. An SvgPlot is
 * built from the two axes, which fix its margins. Then bars, points, cells, line_ab and vline may
 * be called in any order, each appending to marks_. Last, finish wraps the marks in the title,
 * grid lines, frame, ticks and axis labels. Text widths come from a per-character table, since
 * nothing measures rendered text, and every coordinate is written with one decimal so the same
 * data gives the same bytes.
 */
#include "report/svg_plot.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "report/html_text.hpp"

namespace gm {

namespace {

// A pixel coordinate with one decimal: enough for a screen, and the same text every time.
void put_coord(std::string& out, double v) {
  char buf[32];
  // Rounds to tenths; a result of -0.0 (e.g. v = -0.04) is written as 0.0, so no "-0.0" text
  // appears.
  const double r = std::round(v * 10.0) / 10.0;
  auto res = std::to_chars(buf, buf + sizeof buf, r == 0.0 ? 0.0 : r, std::chars_format::fixed, 1);
  out.append(buf, res.ptr);
}

std::string coord(double v) {
  std::string s;
  put_coord(s, v);
  return s;
}

bool inside(double v, double lo, double hi) {
  return v >= lo && v <= hi;
}

// The font of the plots' text and of their titles (svg text, svg text.title in the report's style),
// and the share of the font size above and below the baseline.
constexpr double kFontPx = 11.0;
constexpr double kAscent = 0.8, kDescent = 0.25;

// Reads one code point of UTF-8 text at k (advancing k); a stray byte counts as itself.
char32_t next_code_point(std::string_view s, std::size_t& k) {
  const auto b = static_cast<unsigned char>(s[k++]);
  // Counts the continuation bytes implied by the lead byte; ASCII and stray continuation bytes
  // (0x80 to 0xbf) take none.
  const int more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
  // Keeps the payload bits of the lead byte. For example, × is 0xc3 0x97: more = 1 and c = 0xc3 &
  // 0x1f = 3, and then (3 << 6) | 0x17 gives 0xd7.
  char32_t c = more == 0 ? b : b & (0x3f >> more);
  // A sequence cut short by the end of the string ends early, so reading never goes past the end.
  for (int i = 0; i < more && k < s.size(); ++i) c = (c << 6) | (s[k++] & 0x3f);
  return c;
}

// The advance of a character as a share of the font size, after DejaVu Sans rounded up.
double advance(char32_t c) {
  if (c >= '0' && c <= '9') return 0.64;
  // Superscript digits and the other signs in the superscript block are narrower than ordinary
  // digits.
  if (c == 0x00b9 || c == 0x00b2 || c == 0x00b3 || (c >= 0x2070 && c <= 0x207f)) return 0.42;
  if (c == 0x00d7 || c == 0x00b1) return 0.84;
  switch (c) {
    case ' ':
    case '.':
    case ',':
    case ':':
    case ';':
    case '\'':
    case '!':
    case '|':
    case 'i':
    case 'j':
    case 'l':
    case 'I':
      return 0.33;
    case '-':
    case '(':
    case ')':
    case '[':
    case ']':
    case '/':
    case 'f':
    case 'r':
    case 't':
      return 0.42;
    case 'm':
    case 'w':
    case 'M':
    case 'W':
    case '%':
      return 0.98;
    default:
      break;
  }
  // Capitals not listed above are 0.76; every other character, including any unlisted non-ASCII
  // one, is 0.64.
  if (c >= 'A' && c <= 'Z') return 0.76;
  return 0.64;
}

}  // namespace

double text_width(std::string_view utf8, double font_px) {
  double w = 0.0;
  // The width is the sum of the advances times the font size; for example, "10" at 11 px gives 2 ×
  // 0.64 × 11 = 14.08.
  for (std::size_t k = 0; k < utf8.size();) w += advance(next_code_point(utf8, k));
  return w * font_px;
}

Axis nice_axis(double lo, double hi, int target, bool extend) {
  // A non-finite end collapses the range to 0, and the next step then widens it to [-0.5, 0.5].
  if (!std::isfinite(lo) || !std::isfinite(hi)) lo = hi = 0.0;
  if (lo > hi) std::swap(lo, hi);
  // A range with no width, relative to its magnitude, is widened by 0.5 on each side, so that raw
  // is positive and its log is defined.
  if (hi - lo <= 1e-12 * std::max(std::fabs(lo), std::fabs(hi))) {
    lo -= 0.5;
    hi += 0.5;
  }
  target = std::max(target, 1);
  // The raw step is scaled into [1, 10) and rounded to 1, 2, 5 or 10. For example, lo 0, hi 0.37
  // and target 4 give raw 0.0925, mag 0.01 and f 9.25, so the step is 0.1.
  const double raw = (hi - lo) / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  const double nice = f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0;
  Axis a;
  a.step = nice * mag;
  constexpr double kTol = 1e-9;
  if (extend) {
    // kTol stops a bound that is already a multiple of the step from moving out one step through
    // rounding error. In the example, extend gives ticks 0 to 0.4.
    lo = std::floor(lo / a.step + kTol) * a.step;
    hi = std::ceil(hi / a.step - kTol) * a.step;
  }
  a.lo = lo;
  a.hi = hi;
  // The digits after the point that the step needs: a step of 0.1 gives 1, and steps of 1 or more
  // give 0.
  a.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(a.step) + kTol)));
  // Ticks are only the multiples of the step inside [lo, hi]; without extend, the ends need not be
  // ticks.
  const auto first = static_cast<std::int64_t>(std::ceil(lo / a.step - kTol));
  const auto last = static_cast<std::int64_t>(std::floor(hi / a.step + kTol));
  for (std::int64_t k = first; k <= last; ++k) {
    // Each tick is k times the step, not a running sum, so no error builds up. Near-zero values
    // are snapped to exactly 0.
    double v = static_cast<double>(k) * a.step;
    if (std::fabs(v) < a.step * kTol) v = 0.0;
    a.ticks.push_back(v);
  }
  return a;
}

Axis count_axis(std::int64_t max, bool log) {
  // The linear axis always reaches at least 4. For example, max = 2 gives 0 to 4 with step 1.
  if (!log) return nice_axis(0.0, static_cast<double>(std::max<std::int64_t>(max, 4)), 4, true);
  // Decades up to max, and the stride of the labelled ones for at most 6 of them.
  int decades = 1;
  while (decades < 18 && std::pow(10.0, decades) < static_cast<double>(max)) ++decades;
  // Example: max = 3,000,000 gives 7 decades and stride 2, so the axis is rounded up to 8 decades.
  // The top is 1e8 and the ticks are 0, 1, 1e2, 1e4, 1e6 and 1e8.
  const int stride = (decades + 5) / 6;
  decades = (decades + stride - 1) / stride * stride;
  Axis a;
  a.log_count = true;
  a.lo = 0.0;
  a.hi = std::pow(10.0, decades);
  a.step = 0.0;
  a.decimals = 0;
  // The 0 tick is at the foot, since y_value maps 0 to log10(1) = 0.
  a.ticks.push_back(0.0);
  for (int k = 0; k <= decades; k += stride) a.ticks.push_back(std::pow(10.0, k));
  return a;
}

std::string tick_label(double v, int decimals) {
  return fixed_number(v, decimals);
}

std::string tick_label(const Axis& axis, double v) {
  if (!axis.log_count) return tick_label(v, axis.decimals);
  // On a log axis, values below 1e4 are labelled as plain integers, and larger ones as a power of
  // ten with the rounded exponent.
  if (v < 1e4) return fixed_number(v, 0);
  return power_of_ten(static_cast<int>(std::lround(std::log10(v))));
}

Histogram bin_values(const std::vector<double>& values, double lo, double hi, int bins) {
  // A bin count below 1 gives one bin.
  Histogram h{.lo = lo, .hi = hi, .counts = std::vector<std::int64_t>(std::max(bins, 1), 0)};
  const double w = (hi - lo) / static_cast<double>(h.counts.size());
  for (const double v : values) {
    // Non-finite values and values outside [lo, hi] are not counted.
    if (!std::isfinite(v) || v < lo || v > hi) continue;
    std::size_t i = w > 0 ? static_cast<std::size_t>((v - lo) / w) : 0;
    // A value equal to hi would index one past the end, so it goes into the last bin. With lo 0,
    // hi 1 and 10 bins, v = 1 gives i = 10, which becomes 9.
    if (i >= h.counts.size()) i = h.counts.size() - 1;
    ++h.counts[i];
  }
  return h;
}

// Returns (0, 0) when no value is finite.
std::pair<double, double> finite_range(const std::vector<double>& values) {
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  return {lo, hi};
}

Grid2d bin_pairs(const std::vector<double>& x, const std::vector<double>& y, int nx, int ny) {
  // Pairs past the shorter vector are ignored, and so is a pair in which either value is not
  // finite.
  const std::size_t n = std::min(x.size(), y.size());
  std::vector<double> fx, fy;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      fx.push_back(x[i]);
      fy.push_back(y[i]);
    }
  }
  auto [x0, x1] = finite_range(fx);
  auto [y0, y1] = finite_range(fy);
  // A range with no width is widened by 0.5 on each side, so the divisions below never divide by
  // zero.
  if (x1 <= x0) x0 -= 0.5, x1 += 0.5;
  if (y1 <= y0) y0 -= 0.5, y1 += 0.5;
  Grid2d g{.x0 = x0,
           .x1 = x1,
           .y0 = y0,
           .y1 = y1,
           .nx = nx,
           .ny = ny,
           .counts = std::vector<std::int64_t>(static_cast<std::size_t>(nx) * ny, 0)};
  for (std::size_t i = 0; i < fx.size(); ++i) {
    // The top end of the range maps to nx and is clamped into the last cell. Counts are stored row
    // by row from y0 up: index iy * nx + ix.
    auto ix = static_cast<std::int32_t>((fx[i] - x0) / (x1 - x0) * nx);
    auto iy = static_cast<std::int32_t>((fy[i] - y0) / (y1 - y0) * ny);
    ix = std::clamp(ix, 0, nx - 1);
    iy = std::clamp(iy, 0, ny - 1);
    ++g.counts[static_cast<std::size_t>(iy) * nx + ix];
  }
  return g;
}

std::string cell_colour(std::int64_t count, std::int64_t max) {
  // A log scale, so sparse cells still show. For example, count 31 with max 999 gives log 32 / log
  // 1000 ≈ 0.50. A max of 0 or less gives t = 1, the dark end.
  const double t =
      max > 0 ? std::log1p(static_cast<double>(count)) / std::log1p(static_cast<double>(max)) : 1.0;
  constexpr int pale[3] = {0xdb, 0xe9, 0xf6};
  constexpr int dark[3] = {0x08, 0x30, 0x6b};
  static constexpr char hex[] = "0123456789abcdef";
  std::string s = "#";
  for (int k = 0; k < 3; ++k) {
    // Each channel is interpolated linearly from pale to dark and stays within 0 to 255, which
    // fits two lowercase hex digits.
    const int c =
        static_cast<int>(std::lround(pale[k] + std::clamp(t, 0.0, 1.0) * (dark[k] - pale[k])));
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

// The y label (rotated, its middle at x = kYLabelX) takes the band up to kYLabelX plus the font's
// descent; the tick labels end 6 pixels left of the plot area and keep kLabelGap from it.
constexpr double kYLabelX = 14.0;
constexpr double kLabelGap = 4.0;
// The smallest left margin, whatever the tick labels are.
constexpr double kMinLeft = 58.0;

SvgPlot::SvgPlot(Axis x, Axis y, int width, int height)
    : x_(std::move(x)), y_(std::move(y)), width_(width), height_(height) {
  double widest = 0.0;
  for (const double t : y_.ticks) widest = std::max(widest, text_width(tick_label(y_, t), kFontPx));
  // For a widest label "1000" (28.16 px): 14 + 2.75 + 4 + 28.16 + 6 = 54.91, which rounds up to
  // 55; the minimum then makes the margin 58.
  left_ = std::max(kMinLeft, std::ceil(kYLabelX + kDescent * kFontPx + kLabelGap + widest + 6.0));
  // Room for half of the last x tick label, centred on the right end.
  const double last =
      x_.ticks.empty() ? 0.0 : text_width(tick_label(x_, x_.ticks.back()), kFontPx) / 2;
  // The right margin is at least 14 pixels.
  right_ = width_ - std::max(14.0, std::ceil(last + 2.0));
  // A fixed band above for the title, whose baseline is at 16, and 40 pixels below for the x tick
  // labels and the x label.
  top_ = 26.0;
  bottom_ = height_ - 40.0;
}

double SvgPlot::px(double x) const {
  // Maps x_.lo to left_ and x_.hi to right_, linearly.
  return left_ + (x - x_.lo) / (x_.hi - x_.lo) * (right_ - left_);
}

double SvgPlot::y_value(double y) const {
  return y_.log_count ? std::log10(1.0 + std::max(y, 0.0)) : y;
}

double SvgPlot::py(double y) const {
  const double lo = y_value(y_.lo), hi = y_value(y_.hi);
  // SVG y grows downward, so larger values go up. On a log count axis, the position is linear in
  // log10(1 + count).
  return bottom_ - (y_value(y) - lo) / (hi - lo) * (bottom_ - top_);
}

void SvgPlot::bars(const Histogram& h, std::string_view css_class) {
  if (h.counts.empty()) return;
  // The bin width comes from the histogram's own range, not from the axis; each bar is clipped to
  // the plot area.
  const double w = (h.hi - h.lo) / static_cast<double>(h.counts.size());
  for (std::size_t i = 0; i < h.counts.size(); ++i) {
    if (h.counts[i] <= 0) continue;
    const double a = std::clamp(px(h.lo + i * w), left_, right_);
    const double b = std::clamp(px(h.lo + (i + 1) * w), left_, right_);
    const double top = std::clamp(py(static_cast<double>(h.counts[i])), top_, bottom_);
    marks_ += "<rect class=\"";
    marks_ += css_class;
    marks_ += "\" x=\"" + coord(a) + "\" y=\"" + coord(top) + "\" width=\"" +
              coord(std::max(b - a, 0.5)) + "\" height=\"" + coord(py(y_.lo) - top) + "\"/>";
  }
  marks_ += '\n';
}

void SvgPlot::points(const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Points outside either axis range are skipped, not clipped.
    if (!inside(x[i], x_.lo, x_.hi) || !inside(y[i], y_.lo, y_.hi)) continue;
    marks_ += "<circle class=\"pt\" cx=\"" + coord(px(x[i])) + "\" cy=\"" + coord(py(y[i])) +
              "\" r=\"2\"/>";
  }
  marks_ += '\n';
}

void SvgPlot::cells(const Grid2d& grid) {
  if (grid.nx <= 0 || grid.ny <= 0 ||
      grid.counts.size() != static_cast<std::size_t>(grid.nx) * grid.ny) {
    return;
  }
  // At most 80 x 80 cells on the page: finer grids are merged.
  constexpr int kMaxCells = 80;
  // Merge factor ceil(n / 80). For example, nx = 200 gives fx = 3 and 67 merged columns.
  const int fx = (grid.nx + kMaxCells - 1) / kMaxCells;
  const int fy = (grid.ny + kMaxCells - 1) / kMaxCells;
  const int nx = (grid.nx + fx - 1) / fx;
  const int ny = (grid.ny + fy - 1) / fy;
  std::vector<std::int64_t> counts(static_cast<std::size_t>(nx) * ny, 0);
  for (int iy = 0; iy < grid.ny; ++iy) {
    for (int ix = 0; ix < grid.nx; ++ix) {
      counts[static_cast<std::size_t>(iy / fy) * nx + ix / fx] +=
          grid.counts[static_cast<std::size_t>(iy) * grid.nx + ix];
    }
  }
  // The colour scale uses the largest merged count, so it follows the merged grid.
  const std::int64_t max = *std::max_element(counts.begin(), counts.end());
  // Each merged cell spans fx source cells. The last one can run past x1 (67 × 3 = 201 > 200
  // source cells), so its edge is capped at grid.x1.
  const double dx = (grid.x1 - grid.x0) / grid.nx * fx;
  const double dy = (grid.y1 - grid.y0) / grid.ny * fy;
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      const std::int64_t c = counts[static_cast<std::size_t>(iy) * nx + ix];
      if (c <= 0) continue;
      const double a = std::clamp(px(grid.x0 + ix * dx), left_, right_);
      const double b = std::clamp(px(std::min(grid.x0 + (ix + 1) * dx, grid.x1)), left_, right_);
      const double lo = std::clamp(py(grid.y0 + iy * dy), top_, bottom_);
      // py of the upper edge is the smaller pixel y, so hi is the rect's y. The title shows the
      // count on hover.
      const double hi = std::clamp(py(std::min(grid.y0 + (iy + 1) * dy, grid.y1)), top_, bottom_);
      marks_ += "<rect x=\"" + coord(a) + "\" y=\"" + coord(hi) + "\" width=\"" +
                coord(std::max(b - a, 0.5)) + "\" height=\"" + coord(std::max(lo - hi, 0.5)) +
                "\" fill=\"" + cell_colour(c, max) + "\"><title>" + std::to_string(c) +
                "</title></rect>";
    }
  }
  marks_ += '\n';
}

void SvgPlot::segment(double x0, double y0, double x1, double y1, std::string_view css_class) {
  marks_ += "<line class=\"";
  marks_ += css_class;
  marks_ += "\" x1=\"" + coord(px(x0)) + "\" y1=\"" + coord(py(y0)) + "\" x2=\"" + coord(px(x1)) +
            "\" y2=\"" + coord(py(y1)) + "\"/>\n";
}

void SvgPlot::line_ab(double a, double b, std::string_view css_class) {
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  // The part of the line inside the plot area: x in the axis range where y is in its range.
  double xlo = x_.lo, xhi = x_.hi;
  // A flat line (y = a) is drawn across the whole plot only if a is inside the y range.
  if (b == 0.0) {
    if (!inside(a, y_.lo, y_.hi)) return;
  } else {
    // The x values where y = a + b·x crosses the bottom and top of the y range, intersected with
    // the x range. For example, a = 0 and b = 2, with x in [0, 10] and y in [0, 5], give a segment
    // from (0, 0) to (2.5, 5).
    double xa = (y_.lo - a) / b, xb = (y_.hi - a) / b;
    if (xa > xb) std::swap(xa, xb);
    xlo = std::max(xlo, xa);
    xhi = std::min(xhi, xb);
    if (xlo >= xhi) return;
  }
  segment(xlo, a + b * xlo, xhi, a + b * xhi, css_class);
}

void SvgPlot::vline(double x, std::string_view label, std::string_view css_class) {
  if (!inside(x, x_.lo, x_.hi)) return;
  segment(x, y_.lo, x, y_.hi, css_class);
  if (label.empty()) return;
  // Beside the line, on the side of the middle of the plot; lower down while it would cover the
  // label of an earlier line.
  const bool right_half = px(x) > (left_ + right_) / 2;
  const double at = px(x) + (right_half ? -3 : 3);
  const double w = text_width(label, kFontPx);
  // The label's box, from its ascent to its descent around a baseline 11 px below the top of the
  // plot area.
  Box box{right_half ? at - w : at, right_half ? at : at + w, top_ + 11 - kAscent * kFontPx,
          top_ + 11 + kDescent * kFontPx};
  const auto covers = [&](const Box& o) {
    // Boxes overlap if they come within 2 px sideways or overlap at all in height.
    return box.x0 < o.x1 + 2 && o.x0 < box.x1 + 2 && box.y0 < o.y1 && o.y0 < box.y1;
  };
  // Moves down one line, 13 px, until the box clears every label already placed on this plot.
  while (std::any_of(mark_labels_.begin(), mark_labels_.end(), covers)) {
    box.y0 += kFontPx + 2;
    box.y1 += kFontPx + 2;
  }
  mark_labels_.push_back(box);
  marks_ += "<text class=\"mark\" x=\"" + coord(at) + "\" y=\"" +
            coord(box.y1 - kDescent * kFontPx) + "\" text-anchor=\"" +
            (right_half ? "end" : "start") + "\">";
  append_escaped(marks_, label);
  marks_ += "</text>\n";
}

std::string SvgPlot::finish(std::string_view title, std::string_view xlabel,
                            std::string_view ylabel) const {
  std::string s = "<svg viewBox=\"0 0 " + std::to_string(width_) + " " + std::to_string(height_) +
                  "\" width=\"" + std::to_string(width_) + "\" height=\"" +
                  std::to_string(height_) + "\" role=\"img\" aria-label=\"";
  append_escaped(s, title);
  // The title is centred, with its baseline at 16.
  s += "\">\n<text class=\"title\" x=\"" + coord(width_ / 2.0) +
       "\" y=\"16\" text-anchor=\"middle\">";
  append_escaped(s, title);
  s += "</text>\n";
  // Grid lines come first, so marks and the frame are drawn on top of them.
  for (const double t : y_.ticks) {
    s += "<line class=\"grid\" x1=\"" + coord(left_) + "\" y1=\"" + coord(py(t)) + "\" x2=\"" +
         coord(right_) + "\" y2=\"" + coord(py(t)) + "\"/>";
  }
  s += '\n';
  s += marks_;
  s += "<rect class=\"frame\" x=\"" + coord(left_) + "\" y=\"" + coord(top_) + "\" width=\"" +
       coord(right_ - left_) + "\" height=\"" + coord(bottom_ - top_) + "\"/>\n";
  // A tick label that would run into the one before it is left out (its tick stays).
  double last_right = -1e9;
  for (const double t : x_.ticks) {
    const std::string x = coord(px(t));
    s += "<line class=\"tick\" x1=\"" + x + "\" y1=\"" + coord(bottom_) + "\" x2=\"" + x +
         "\" y2=\"" + coord(bottom_ + 4) + "\"/>";
    const std::string label = tick_label(x_, t);
    const double half = text_width(label, kFontPx) / 2;
    // The check uses the right edge of the last label drawn, so a label that was skipped does not
    // push later ones away.
    if (px(t) - half < last_right + kLabelGap) continue;
    last_right = px(t) + half;
    s += "<text x=\"" + x + "\" y=\"" + coord(bottom_ + 15) + "\" text-anchor=\"middle\">" + label +
         "</text>";
  }
  s += '\n';
  // From the top down, so that on a logarithmic count axis it is the 0 at its foot that gives way.
  double last_bottom = -1e9;
  for (auto it = y_.ticks.rbegin(); it != y_.ticks.rend(); ++it) {
    const double t = *it;
    const std::string y = coord(py(t));
    s += "<line class=\"tick\" x1=\"" + coord(left_ - 4) + "\" y1=\"" + y + "\" x2=\"" +
         coord(left_) + "\" y2=\"" + y + "\"/>";
    // The baseline sits 3.5 px below the tick, so the digits are roughly centred on it.
    const double baseline = py(t) + 3.5;
    // Labels are placed downward: one is skipped if its top comes within 1 px of the bottom of the
    // label above it.
    if (baseline - kAscent * kFontPx < last_bottom + 1) continue;
    last_bottom = baseline + kDescent * kFontPx;
    s += "<text x=\"" + coord(left_ - 6) + "\" y=\"" + coord(baseline) + "\" text-anchor=\"end\">" +
         tick_label(y_, t) + "</text>";
  }
  // The x label's baseline is 8 px above the bottom edge of the picture.
  s += "\n<text x=\"" + coord((left_ + right_) / 2) + "\" y=\"" + coord(height_ - 8.0) +
       "\" text-anchor=\"middle\">";
  append_escaped(s, xlabel);
  const std::string mid = coord((top_ + bottom_) / 2);
  const std::string ylx = coord(kYLabelX);
  // The y label is rotated -90° about its own anchor, so it reads from bottom to top, centred on
  // the plot's height.
  s += "</text>\n<text x=\"" + ylx + "\" y=\"" + mid +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 " + ylx + " " + mid + ")\">";
  append_escaped(s, ylabel);
  s += "</text>\n</svg>\n";
  return s;
}

}  // namespace gm
