#include "report/html_text.hpp"

#include <charconv>
#include <cmath>

#include "support/free_format.hpp"

namespace gm {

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

std::string log_number(double x) {
  if (std::isnan(x)) return "not computed";
  const std::string s = format_real(x);
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

std::string fixed_number(double x, int decimals) {
  if (!std::isfinite(x)) return log_number(x);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // A negative value that rounds to zero is shown as zero.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace gm
