#pragma once
// Numbers inside the list lines of quality control on the log ("rate 0.1379"): short, so that a
// line of a list stays readable; the statistics of the summary lines keep the free-format layout.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace gm {

// Up to 4 significant digits ("0.1379", "3.5e-05", "12.35"); "NaN" for a value not computed.
inline std::string short_number(double x) {
  if (std::isnan(x)) return "NaN";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 4);
  return std::string(buf, r.ptr);
}

// "A045 (45)": a marker-file ID and its new ID.
inline std::string animal_text(const std::string& idori, std::int64_t idnew) {
  return idori + " (" + std::to_string(idnew) + ")";
}

}  // namespace gm
