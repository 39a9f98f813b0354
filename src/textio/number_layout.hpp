#pragma once
// Pieces shared by the free-format and the Fortran-edit number writers. Both decide between fixed
// and exponent form from the exponent of the rounded value, so the digits are computed once, by one
// std::to_chars call, and laid out from there.

#include <charconv>
#include <cmath>
#include <cstring>

namespace gm::detail {

inline constexpr int kMaxDigits = 100;

// |x| rounded to n significant digits (round to nearest, ties to even, from the exact binary
// value): |x| ~ 0.digits[0] digits[1] ... digits[n-1] x 10^exp10.
struct Digits {
  char digits[kMaxDigits];
  int count = 0;
  int exp10 = 0;
};

// x must be finite and non-zero, 1 <= n <= kMaxDigits.
inline void round_digits(double x, int n, Digits& out) {
  char buf[kMaxDigits + 16];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, n - 1);
  // The text is "D.DDD...e[+-]XX" ("De[+-]XX" for one digit).
  const char* p = buf;
  int count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') out.digits[count++] = *p;
  }
  ++p;
  const bool negative_exponent = *p == '-';
  int exponent = 0;
  for (++p; p < res.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  out.count = count;
  out.exp10 = (negative_exponent ? -exponent : exponent) + 1;
}

// Number of decimal digits of a non-negative exponent value.
inline int decimal_width(int v) {
  int width = 1;
  for (; v >= 10; v /= 10) ++width;
  return width;
}

// A field too narrow for its number: w asterisks. Returns p + w.
inline char* put_asterisks(char* p, int w) {
  std::memset(p, '*', static_cast<std::size_t>(w));
  return p + w;
}

// Writes text right-aligned in w columns at p, or w asterisks when it is longer; returns p + w.
inline char* put_right_aligned(char* p, const char* text, int n, int w) {
  if (n > w) return put_asterisks(p, w);
  std::memset(p, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(p + (w - n), text, static_cast<std::size_t>(n));
  return p + w;
}

// NaN and infinities as Fortran writes them: "NaN", "Infinity" or, in a narrow field, "Inf", with a
// minus sign for negative infinity; right-aligned in w columns.
inline char* put_nonfinite(char* p, double x, int w) {
  if (std::isnan(x)) return put_right_aligned(p, "NaN", 3, w);
  if (std::signbit(x)) {
    return w >= 9 ? put_right_aligned(p, "-Infinity", 9, w) : put_right_aligned(p, "-Inf", 4, w);
  }
  return w >= 8 ? put_right_aligned(p, "Infinity", 8, w) : put_right_aligned(p, "Inf", 3, w);
}

}  // namespace gm::detail
