#pragma once
// Pieces shared by the free-format and the Fortran-edit number writers: the choice between the
// fixed and the exponent form of G editing, correctly rounded digits (one std::to_chars call each),
// and the padding of fields.

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// 10^n as a 64-bit integer, 0 <= n <= 19.
inline constexpr std::array<std::uint64_t, 20> kPow10Int = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t r = 1;
  for (std::size_t n = 0; n < t.size(); ++n, r *= 10) t[n] = r;
  return t;
}();

// 5^k, 0 <= k <= 27 (5^27 < 2^63).
inline constexpr std::array<std::uint64_t, 28> kPow5Int = [] {
  std::array<std::uint64_t, 28> t{};
  std::uint64_t r = 1;
  for (std::size_t k = 0; k < t.size(); ++k, r *= 5) t[k] = r;
  return t;
}();

// m x 10^k for finite m >= 0, rounded to the nearest integer, ties to even, from the exact binary
// value: with m = M 2^q (M the 53-bit significand), m 10^k = (M 5^k) 2^(q + k), and M 5^k takes at
// most 116 bits, so the shift and its rounding are exact. False when k is outside 0..27, the value
// is below the smallest normal double, or the result does not fit in 64 bits: the caller then takes
// the general path.
inline bool scaled_integer(double m, int k, std::uint64_t& out) {
  if (k < 0 || k >= static_cast<int>(kPow5Int.size())) return false;
  if (m == 0.0) {
    out = 0;
    return true;
  }
  const auto bits = std::bit_cast<std::uint64_t>(m);
  const auto biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7ff) return false;
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1}
                                                                                  << 52;
  using U128 = unsigned __int128;
  const U128 product = static_cast<U128>(significand) * kPow5Int[static_cast<std::size_t>(k)];
  const int shift = biased - 1075 + k;  // the power of 2 of the product
  U128 r;
  if (shift >= 0) {
    if (shift > 63 || (product >> (64 - shift)) != 0) return false;
    r = product << shift;
  } else {
    const int right = -shift;
    if (right > 120) return false;
    r = product >> right;
    const U128 rest = product - (r << right), half = static_cast<U128>(1) << (right - 1);
    if (rest > half || (rest == half && (r & 1) != 0)) ++r;
  }
  if ((r >> 64) != 0) return false;
  out = static_cast<std::uint64_t>(r);
  return true;
}

// "00" to "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Writes the decimal digits of v, exactly width of them with leading zeros, at p: two digits per
// step, in 32-bit arithmetic below 10^8.
inline void put_digits(char* p, std::uint64_t v, int width) {
  int i = width;
  while (i >= 2 && v >= 100000000) {
    const auto low = static_cast<std::uint32_t>(v % 100000000);
    v /= 100000000;
    std::uint32_t w = low;
    for (int k = 0; k < 4 && i >= 2; ++k, w /= 100) {
      i -= 2;
      std::memcpy(p + i, kDigitPairs.data() + 2 * (w % 100), 2);
    }
  }
  auto w = static_cast<std::uint32_t>(v);
  for (; i >= 2; w /= 100) {
    i -= 2;
    std::memcpy(p + i, kDigitPairs.data() + 2 * (w % 100), 2);
  }
  if (i == 1) p[0] = static_cast<char>('0' + w % 10);
}

// Fixed-point text of m >= 0 with the given decimals, correctly rounded; with no decimals it ends
// in its decimal point. Returns the length, or 0 when it does not fit in size characters.
inline int fixed_text(double m, int decimals, char* out, int size) {
  std::uint64_t v = 0;
  if (decimals < static_cast<int>(kPow10Int.size()) && scaled_integer(m, decimals, v)) {
    // The integer of the scaled value: its digits before the point, then the decimals.
    const std::uint64_t unit = kPow10Int[static_cast<std::size_t>(decimals)];
    const std::uint64_t whole = v / unit;
    int whole_digits = 1;
    while (whole_digits < 20 && whole >= kPow10Int[static_cast<std::size_t>(whole_digits)]) {
      ++whole_digits;
    }
    const int n = whole_digits + 1 + decimals;  // with the point
    if (n - (decimals == 0 ? 1 : 0) > size - 1) return 0;
    put_digits(out, whole, whole_digits);
    out[whole_digits] = '.';
    put_digits(out + whole_digits + 1, v - whole * unit, decimals);
    return n;
  }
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

// x must be finite and non-zero, 1 <= n <= kMaxDigits. Through std::to_chars: the general path.
inline void round_digits_by_chars(double x, int n, Digits& out) {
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

// 10^k as doubles, -kPow10Span <= k <= kPow10Span, at index k + kPow10Span (the negative powers
// rounded: an estimate only).
inline constexpr int kPow10Span = 40;
inline constexpr std::array<double, 2 * kPow10Span + 1> kPow10Double = [] {
  std::array<double, 2 * kPow10Span + 1> t{};
  t[kPow10Span] = 1.0;
  for (int k = 1; k <= kPow10Span; ++k) {
    t[static_cast<std::size_t>(kPow10Span + k)] =
        t[static_cast<std::size_t>(kPow10Span + k - 1)] * 10;
    t[static_cast<std::size_t>(kPow10Span - k)] = 1.0 / t[static_cast<std::size_t>(kPow10Span + k)];
  }
  return t;
}();

// x must be finite and non-zero, 1 <= n <= kMaxDigits. Up to 19 digits of a value whose scaled
// integer scaled_integer can form (most values a relationship file holds) are taken from that
// integer, about twice as fast as the general path and with the same digits.
inline void round_digits(double x, int n, Digits& out) {
  const double m = std::fabs(x);
  if (n < static_cast<int>(kPow10Int.size()) && std::isnormal(m)) {
    // e = floor(log10 m), from the binary exponent and one comparison (the checks below mend the
    // rare value next to a power of ten whose double is not exact).
    int e = static_cast<int>(std::floor(std::ilogb(m) * 0.30102999566398119521));
    if (e + 1 >= -kPow10Span && e + 1 <= kPow10Span && m >= kPow10Double[e + 1 + kPow10Span]) ++e;
    const std::uint64_t bottom = kPow10Int[static_cast<std::size_t>(n - 1)];
    const std::uint64_t top = kPow10Int[static_cast<std::size_t>(n)];
    bool lowered = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::uint64_t v = 0;
      if (!scaled_integer(m, n - 1 - e, v)) break;
      if (v > top) {  // m >= 10^(e + 1)
        ++e;
        continue;
      }
      // m may lie below 10^e and have rounded up to it: the digits one place further decide.
      if (v < bottom || (v == bottom && !lowered)) {
        --e;
        lowered = true;
        continue;
      }
      // v == 10^n: the digits rounded up to the next power of ten.
      if (v == top) {
        v = bottom;
        ++e;
      }
      put_digits(out.digits, v, n);
      out.count = n;
      out.exp10 = e + 1;
      return;
    }
  }
  round_digits_by_chars(x, n, out);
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
