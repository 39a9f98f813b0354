#pragma once
// Numbers as the record writers put them: integers in decimal, values in the G-edit layout of a
// precision (stripped of the field's blanks) or as the shortest text that reads back exactly.

#include <cstdint>
#include <string>

namespace gm {

enum class TriangularKind { G, Inverse };

void append_decimal(std::string& out, std::int64_t v);

// The G-edit value format of a precision 1..99 (G: w = p + 6, d = p, e = 2; inverse: w = p + 9,
// d = p, e = 3). The field is as wide as the format needs, so no digit is lost above the widths
// that fit 22 characters.
struct ValueFormat {
  int w;
  int d;
  int e;
};
ValueFormat value_format(TriangularKind kind, int precision);

// The value in the G-edit format, stripped of the field's blanks.
void append_value(std::string& out, double x, const ValueFormat& f);

// The shortest text that reads back to the same double.
void append_shortest(std::string& out, double x);

}  // namespace gm
