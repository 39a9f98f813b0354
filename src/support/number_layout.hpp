#pragma once
// Pieces shared by the free-format and the Fortran-edit number writers: the choice between the
// fixed and the exponent form of G editing, correctly rounded digits (one std::to_chars call each),
// and the padding of fields.

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace gm::detail {

inline constexpr int kMaxDigits = 100;

// 10^n for 0 <= n < kMaxDigits as the Fortran runtime computes it, by repeated multiplication
// (exact up to 10^22).
inline constexpr std::array<double, kMaxDigits> kRuntimePow10 = [] {
  std::array<double, kMaxDigits> t{};
  double r = 1.0;
  for (int n = 0; n < kMaxDigits; ++n) {
    t[static_cast<std::size_t>(n)] = r;
    r *= 10;
  }
  return t;
}();

// The form G editing with d digits (1 <= d < kMaxDigits) gives the magnitude m > 0: the number of
// decimals of the fixed form, or -1 for the exponent form. The rule is: fixed form when
// 0.1 - 0.5e-(d+1) <= m < 10^d - 0.5, with d - s decimals for the smallest s such that
// m < 10^s - 0.5e(s-d). The limits are evaluated in double precision exactly as the Fortran runtime
// evaluates them (10^s x (1 - 0.5 / 10^d), each step rounded), so that a value within a unit in the
// last place of a limit takes the same form as in Fortran output.
inline int g_fixed_decimals(double m, int d) {
  const double exp_d = kRuntimePow10[static_cast<std::size_t>(d)];
  const double r_sc = 1.0 - 0.5 / exp_d;
  if (m < 0.1 * r_sc || 0.5 >= exp_d - m) return -1;
  for (int s = 0; s < d; ++s) {
    if (m < kRuntimePow10[static_cast<std::size_t>(s)] * r_sc) return d - s;
  }
  return 0;
}

// Fixed-point text of m >= 0 with the given decimals, correctly rounded; with no decimals it ends
// in its decimal point. Returns the length, or 0 when it does not fit in size characters.
inline int fixed_text(double m, int decimals, char* out, int size) {
  const auto res = std::to_chars(out, out + size - 1, m, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return 0;
  int n = static_cast<int>(res.ptr - out);
  if (decimals == 0) out[n++] = '.';
  return n;
}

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
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, n - 1);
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

// Number of decimal digits of a non-negative value.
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
