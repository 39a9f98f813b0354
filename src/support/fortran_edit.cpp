#include "support/fortran_edit.hpp"

#include <cmath>
#include <cstring>

#include "support/number_layout.hpp"

namespace gm {
namespace {

// Room for a sign, a zero, a point, 99 digits and an exponent; fixed texts of up to 40 integer
// digits.
constexpr int kTextSize = detail::kMaxDigits + 48;

// Writes [-][0]body right-aligned in w columns. The zero in front of the decimal point of a number
// below 1 is optional in Fortran output: it is written only when the field has room for it.
char* put_number(char* p, int w, bool negative, bool optional_zero, const char* body, int n) {
  char text[kTextSize + 2];
  int len = 0;
  if (negative) text[len++] = '-';
  if (optional_zero && len + n + 1 <= w) text[len++] = '0';
  std::memcpy(text + len, body, static_cast<std::size_t>(n));
  return detail::put_right_aligned(p, text, len + n, w);
}

// The fixed form of |x| with the given decimals in w columns, its leading "0" dropped when needed.
char* put_fixed(char* p, double x, int w, int decimals) {
  char text[kTextSize];
  const int n = detail::fixed_text(std::fabs(x), decimals, text, kTextSize);
  if (n == 0) return detail::put_asterisks(p, w);
  // "0." alone (no decimals) keeps its zero: it is the whole number.
  const bool below_one = text[0] == '0' && n > 2;
  return below_one ? put_number(p, w, std::signbit(x), true, text + 1, n - 1)
                   : put_number(p, w, std::signbit(x), false, text, n);
}

char* put_blanks(char* p, int n) {
  std::memset(p, ' ', static_cast<std::size_t>(n));
  return p + n;
}

// 0.DDDDE+ee: d digits, mantissa in [0.1, 1), exactly e exponent digits, in w columns; asterisks
// when the exponent needs more digits than e.
char* put_exponent_form(char* p, double x, int w, int d, int e) {
  detail::Digits dg;
  detail::round_digits(x, d, dg);
  const int exponent = std::abs(dg.exp10);
  if (detail::decimal_width(exponent) > e) return detail::put_asterisks(p, w);
  char body[kTextSize];
  int n = 0;
  body[n++] = '.';
  std::memcpy(body + n, dg.digits, static_cast<std::size_t>(dg.count));
  n += dg.count;
  body[n++] = 'E';
  body[n++] = dg.exp10 < 0 ? '-' : '+';
  int v = exponent;
  for (int k = e - 1; k >= 0; --k, v /= 10) body[n + k] = static_cast<char>('0' + v % 10);
  return put_number(p, w, std::signbit(x), true, body, n + e);
}

}  // namespace

char* put_g_edit(char* p, double x, int w, int d, int e) {
  if (!std::isfinite(x)) return detail::put_nonfinite(p, x, w);
  const int m = e + 2;
  // Zero: fixed form with d - 1 decimals.
  const int decimals = x == 0.0 ? d - 1 : detail::g_fixed_decimals(std::fabs(x), d);
  if (decimals < 0) return put_exponent_form(p, x, w, d, e);
  p = put_fixed(p, x, w - m, decimals);
  return put_blanks(p, m);
}

std::string g_edit(double x, int w, int d, int e) {
  std::string s(static_cast<std::size_t>(w), ' ');
  put_g_edit(s.data(), x, w, d, e);
  return s;
}

char* put_f_edit(char* p, double x, int w, int d) {
  if (!std::isfinite(x)) return detail::put_nonfinite(p, x, w);
  // w or more integer digits cannot fit; this also bounds the text to_chars makes.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double limit = w < 23 ? kPowers[w] : std::pow(10.0, w);
  if (std::fabs(x) >= limit) return detail::put_asterisks(p, w);
  return put_fixed(p, x, w, d);
}

std::string f_edit(double x, int w, int d) {
  std::string s(static_cast<std::size_t>(w), ' ');
  put_f_edit(s.data(), x, w, d);
  return s;
}

}  // namespace gm
