/*
 * Appends numbers to a string as text: integers and shortest round-trip doubles through
 * std::to_chars, other values through the G-edit writer put_g_edit, with the field's padding
 * blanks trimmed.
 */
#include "output/value_text.hpp"

#include <charconv>

#include "support/fortran_edit.hpp"

namespace gm {

void append_decimal(std::string& out, std::int64_t v) {
  char text[24];
  const auto res = std::to_chars(text, text + sizeof text, v);
  out.append(text, static_cast<std::size_t>(res.ptr - text));
}

ValueFormat value_format(TriangularKind kind, int precision) {
  // Precision 7 gives w 13, d 7, e 2 for G, and w 16, d 7, e 3 for the inverse.
  if (kind == TriangularKind::G) return {precision + 6, precision, 2};
  return {precision + 9, precision, 3};
}

void append_value(std::string& out, double x, const ValueFormat& f) {
  char field[128];
  const char* end = put_g_edit(field, x, f.w, f.d, f.e);
  const char* begin = field;
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  out.append(begin, static_cast<std::size_t>(end - begin));
}

void append_shortest(std::string& out, double x) {
  char text[32];
  const auto res = std::to_chars(text, text + sizeof text, x);
  out.append(text, static_cast<std::size_t>(res.ptr - text));
}

}  // namespace gm
