#include "report/html_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace gm {

namespace {

// The digits of x in fixed form with `decimals` digits after the point, without trailing zeros
// (and without the point when nothing follows it).
std::string trimmed_fixed(double x, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// x rounded to `digits` significant digits: the mantissa's text without trailing zeros and the
// decimal exponent ("1.5", -5 for 1.5e-5).
struct Scientific {
  std::string mantissa;
  int exponent = 0;
};
Scientific scientific(double x, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1);
  const std::string s(buf, r.ptr);
  const std::size_t e = s.find('e');
  Scientific out{s.substr(0, e), std::atoi(s.c_str() + e + 1)};
  if (out.mantissa.find('.') != std::string::npos) {
    out.mantissa.erase(out.mantissa.find_last_not_of('0') + 1);
    if (out.mantissa.back() == '.') out.mantissa.pop_back();
  }
  return out;
}

// A mantissa times a power of ten; a mantissa of 1 is left out ("10⁻⁶", "-10⁸").
std::string times_power(const Scientific& s) {
  if (s.mantissa == "1") return power_of_ten(s.exponent);
  std::string out = s.mantissa == "-1" ? "-" : s.mantissa + "\u00d7";
  out += power_of_ten(s.exponent);
  return out;
}

}  // namespace

void append_escaped(std::string& out, std::string_view s) {
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_escaped(out, s);
  return out;
}

std::string power_of_ten(int e) {
  static constexpr const char* kDigit[10] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                             "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string s = "10";
  if (e < 0) s += "\u207b";
  const std::string digits = std::to_string(std::abs(e));
  for (const char d : digits) s += kDigit[d - '0'];
  return s;
}

std::string report_number(double x) {
  if (std::isnan(x)) return "not computed";
  if (std::isinf(x)) return x > 0 ? "infinite" : "-infinite";
  if (x == 0.0) return "0";
  const Scientific s = scientific(x, 6);
  if (s.exponent >= -4 && s.exponent < 6) return trimmed_fixed(x, 5 - s.exponent);
  return times_power(s);
}

std::string p_value_text(double p, double log10_p) {
  if (std::isnan(p)) return "not computed";
  if (p < 0.0 || std::isinf(p)) return report_number(p);
  if (p == 0.0) {
    if (!std::isfinite(log10_p)) return "below " + power_of_ten(-300);
    // p = m 10^e from its log10, m rounded to 3 significant digits.
    double e = std::floor(log10_p);
    Scientific s = scientific(std::pow(10.0, log10_p - e), 3);
    s.exponent += static_cast<int>(e);
    return times_power(s) + " (-log10 p " + trimmed_fixed(-log10_p, 1) + ")";
  }
  const Scientific s = scientific(p, 3);
  if (s.exponent >= -3) return trimmed_fixed(p, 2 - s.exponent);
  return times_power(s);
}

std::string fixed_number(double x, int decimals) {
  if (!std::isfinite(x)) return report_number(x);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // A negative value that rounds to zero is shown as zero.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace gm
