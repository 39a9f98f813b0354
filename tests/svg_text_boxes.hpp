#pragma once
// The boxes of the text of an SVG plot as a browser would draw it, from the SVG's own coordinates:
// each <text>'s x and y (the baseline), its text-anchor, its font size (the report's style: 12 px
// bold for class "title", else 11 px), the width of its characters and a rotate(a cx cy)
// transform. Two labels whose boxes overlap are drawn over each other; a box outside the viewBox
// is cut off. The widths are those of DejaVu Sans, the widest of the usual sans-serif fonts, with
// 2 % to spare: Chromium measured them (getBBox) at most 1 % wider in DejaVu Sans and narrower in
// Liberation Sans (Arial's metrics, what Debian's Chromium draws sans-serif with). They are this
// file's own, not the program's layout estimate, so that a layout that only just fits by the
// program's reckoning still fails here.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace gm::svg_check {

struct TextBox {
  std::string text;  // unescaped
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct SvgText {
  double width = 0, height = 0;  // of the viewBox
  std::vector<TextBox> boxes;
};

inline std::string attribute(std::string_view tag, std::string_view name) {
  std::string key(" ");
  key.append(name).append("=\"");
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return "";
  const std::size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

inline std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] != '&') {
      out += s[k];
      continue;
    }
    const std::size_t end = s.find(';', k);
    const std::string_view ref = s.substr(k + 1, end - k - 1);
    out += ref == "amp" ? "&" : ref == "lt" ? "<" : ref == "gt" ? ">" : ref == "quot" ? "\"" : "'";
    k = end;
  }
  return out;
}

// The advance of a character of DejaVu Sans (Book) as a share of the font size, from its metrics
// (units of 2048 to the em) rounded up to the hundredth.
inline double dejavu_advance(char32_t c) {
  if (c >= '0' && c <= '9') return 0.64;  // 1303
  if (c == 0x00b9 || c == 0x00b2 || c == 0x00b3 || (c >= 0x2070 && c <= 0x207f)) return 0.43;
  if (c == 0x00d7) return 0.84;  // multiplication sign
  if (c == 0x00b1) return 0.84;  // plus-minus
  if (c >= 'A' && c <= 'Z') {
    static constexpr double kUpper[26] = {0.69, 0.69, 0.70, 0.78, 0.64, 0.58, 0.78, 0.76, 0.30,
                                          0.30, 0.66, 0.56, 0.87, 0.75, 0.79, 0.61, 0.79, 0.70,
                                          0.64, 0.62, 0.74, 0.69, 0.99, 0.69, 0.62, 0.69};
    return kUpper[c - 'A'];
  }
  if (c >= 'a' && c <= 'z') {
    static constexpr double kLower[26] = {0.62, 0.64, 0.56, 0.64, 0.62, 0.36, 0.64, 0.64, 0.28,
                                          0.28, 0.58, 0.28, 0.98, 0.64, 0.62, 0.64, 0.64, 0.42,
                                          0.53, 0.40, 0.64, 0.60, 0.82, 0.60, 0.60, 0.53};
    return kLower[c - 'a'];
  }
  switch (c) {
    case ' ':
    case '.':
    case ',':
    case ':':
    case ';':
      return 0.32;
    case '-':
      return 0.37;
    case '(':
    case ')':
    case '[':
    case ']':
      return 0.40;
    case '/':
    case '\\':
      return 0.34;
    case '_':
    case '*':
      return 0.50;
    case '+':
    case '=':
    case '<':
    case '>':
      return 0.84;
    case '%':
      return 0.96;
    case '&':
      return 0.78;
    default:
      return 0.64;
  }
}

inline double width_of(std::string_view utf8, double font_px, bool bold) {
  double w = 0;
  for (std::size_t k = 0; k < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[k++]);
    const int more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
    char32_t c = more == 0 ? b : b & (0x3f >> more);
    for (int i = 0; i < more && k < utf8.size(); ++i) c = (c << 6) | (utf8[k++] & 0x3f);
    w += dejavu_advance(c);
  }
  // Bold is 10 % (round letters) to 24 % (i, l, t, f) wider; 16 % over a title's letters.
  return 1.02 * w * font_px * (bold ? 1.16 : 1.0);
}

// Every <text> of one <svg> element.
inline SvgText text_boxes(std::string_view svg) {
  SvgText out;
  const std::string open(svg.substr(0, svg.find('>')));
  const std::string view = attribute(open, "viewBox");
  if (!view.empty()) {
    char* end = nullptr;
    std::strtod(view.c_str(), &end);
    std::strtod(end, &end);
    out.width = std::strtod(end, &end);
    out.height = std::strtod(end, &end);
  }
  for (std::size_t at = svg.find("<text"); at != std::string_view::npos;
       at = svg.find("<text", at + 1)) {
    const std::size_t close = svg.find('>', at);
    const std::string_view tag = svg.substr(at, close - at);
    const std::size_t end = svg.find("</text>", close);
    TextBox b;
    b.text = unescape(svg.substr(close + 1, end - close - 1));
    const bool title = attribute(tag, "class") == "title";
    const double size = title ? 12.0 : 11.0;
    const double x = std::atof(attribute(tag, "x").c_str());
    const double y = std::atof(attribute(tag, "y").c_str());
    const double w = width_of(b.text, size, title);
    const std::string anchor = attribute(tag, "text-anchor");
    b.x0 = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
    b.x1 = b.x0 + w;
    // DejaVu Sans: ascent of the digits and capitals 0.73 em, descent of g, p, y 0.24 em.
    b.y0 = y - 0.76 * size;
    b.y1 = y + 0.24 * size;
    const std::string transform = attribute(tag, "transform");
    if (transform.rfind("rotate(", 0) == 0) {
      char* p = nullptr;
      const double deg = std::strtod(transform.c_str() + 7, &p);
      const double cx = std::strtod(p, &p), cy = std::strtod(p, &p);
      const double r = deg * std::acos(-1.0) / 180.0;
      double nx0 = 1e300, nx1 = -1e300, ny0 = 1e300, ny1 = -1e300;
      for (const double px : {b.x0, b.x1}) {
        for (const double py : {b.y0, b.y1}) {
          const double rx = cx + std::cos(r) * (px - cx) - std::sin(r) * (py - cy);
          const double ry = cy + std::sin(r) * (px - cx) + std::cos(r) * (py - cy);
          nx0 = std::min(nx0, rx), nx1 = std::max(nx1, rx);
          ny0 = std::min(ny0, ry), ny1 = std::max(ny1, ry);
        }
      }
      b.x0 = nx0, b.x1 = nx1, b.y0 = ny0, b.y1 = ny1;
    }
    out.boxes.push_back(b);
    at = end;
  }
  return out;
}

inline bool overlap(const TextBox& a, const TextBox& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The faults of the text of one <svg>: each pair of labels drawn over each other, and each label
// outside the picture, one line each; empty when there is none.
inline std::vector<std::string> text_faults(std::string_view svg) {
  const SvgText t = text_boxes(svg);
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < t.boxes.size(); ++i) {
    const TextBox& a = t.boxes[i];
    if (t.width > 0 && (a.x0 < 0 || a.y0 < 0 || a.x1 > t.width || a.y1 > t.height)) {
      faults.push_back("\"" + a.text + "\" is outside the picture");
    }
    for (std::size_t j = i + 1; j < t.boxes.size(); ++j) {
      if (overlap(a, t.boxes[j])) {
        faults.push_back("\"" + a.text + "\" overlaps \"" + t.boxes[j].text + "\"");
      }
    }
  }
  return faults;
}

// The <svg> elements of a page.
inline std::vector<std::string_view> svg_elements(std::string_view page) {
  std::vector<std::string_view> out;
  for (std::size_t at = page.find("<svg"); at != std::string_view::npos;
       at = page.find("<svg", at + 1)) {
    const std::size_t end = page.find("</svg>", at);
    out.push_back(page.substr(at, end + 6 - at));
  }
  return out;
}

// The faults of every plot of a page, each line led by the plot's aria-label.
inline std::vector<std::string> page_text_faults(std::string_view page) {
  std::vector<std::string> faults;
  for (const std::string_view svg : svg_elements(page)) {
    const std::string name = attribute(svg.substr(0, svg.find('>')), "aria-label");
    for (const std::string& f : text_faults(svg)) faults.push_back(name + ": " + f);
  }
  return faults;
}

}  // namespace gm::svg_check
