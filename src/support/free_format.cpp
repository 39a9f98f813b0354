#include "support/free_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "support/number_layout.hpp"

namespace gm {
namespace {

// The fixed form of a free-format double: 15 significant digits in 19 columns, then 5 blanks.
constexpr int kRealDigits = 15;
constexpr int kFixedWidth = 19;

// The layout chosen for an exact zero (either sign).
constexpr char kZeroText[] = "0.000000000000000E+000";

template <class Int>
char* put_integer(char* p, Int v, int width) {
  char text[24];
  const auto res = std::to_chars(text, text + sizeof text, v);
  return detail::put_right_aligned(p, text, static_cast<int>(res.ptr - text), width);
}

// Fixed form: 15 significant digits right-aligned in 19 columns, then 5 blanks.
char* put_real_fixed(char* p, double x, int decimals) {
  char text[32];
  int n = 0;
  if (std::signbit(x)) text[n++] = '-';
  n += detail::fixed_text(std::fabs(x), decimals, text + n, static_cast<int>(sizeof text) - n);
  p = detail::put_right_aligned(p, text, n, kFixedWidth);
  std::memset(p, ' ', kRealWidth - kFixedWidth);
  return p + (kRealWidth - kFixedWidth);
}

// Exponent form with one digit before the point (scale factor 1): 16 significant digits.
char* put_real_exponent(char* p, double x) {
  detail::Digits dg;
  detail::round_digits(x, kRealDigits + 1, dg);
  char text[32];
  int n = 0;
  if (std::signbit(x)) text[n++] = '-';
  text[n++] = dg.digits[0];
  text[n++] = '.';
  std::memcpy(text + n, dg.digits + 1, kRealDigits);
  n += kRealDigits;
  const int exponent = dg.exp10 - 1;
  int v = std::abs(exponent);
  text[n++] = 'E';
  text[n++] = exponent < 0 ? '-' : '+';
  text[n++] = static_cast<char>('0' + v / 100);
  text[n++] = static_cast<char>('0' + v / 10 % 10);
  text[n++] = static_cast<char>('0' + v % 10);
  return detail::put_right_aligned(p, text, n, kRealWidth);
}

}  // namespace

char* put_int32(char* p, std::int32_t v) {
  return put_integer(p, v, kInt32Width);
}
char* put_int64(char* p, std::int64_t v) {
  return put_integer(p, v, kInt64Width);
}

char* put_real(char* p, double x) {
  if (!std::isfinite(x)) return detail::put_nonfinite(p, x, kRealWidth);
  if (x == 0.0) {
    return detail::put_right_aligned(p, kZeroText, static_cast<int>(sizeof kZeroText) - 1,
                                     kRealWidth);
  }
  // G editing with d = 15: fixed form from 0.1 up to 10^15, at the limits the Fortran runtime
  // computes.
  const int decimals = detail::g_fixed_decimals(std::fabs(x), kRealDigits);
  return decimals >= 0 ? put_real_fixed(p, x, decimals) : put_real_exponent(p, x);
}

std::string format_int32(std::int32_t v) {
  std::string s(kInt32Width, ' ');
  put_int32(s.data(), v);
  return s;
}

std::string format_int64(std::int64_t v) {
  std::string s(kInt64Width, ' ');
  put_int64(s.data(), v);
  return s;
}

std::string format_real(double x) {
  std::string s(kRealWidth, ' ');
  put_real(s.data(), x);
  return s;
}

// Record

void Record::append(std::string_view item) {
  const std::size_t line_len = text_.size() - line_start_;
  // A new line only when this one already holds an item, so an item longer than the limit still
  // gets written.
  if (limit_ > 0 && line_len > 1 && line_len + item.size() > static_cast<std::size_t>(limit_)) {
    text_.push_back('\n');
    line_start_ = text_.size();
    text_.push_back(' ');
  }
  text_.append(item);
}

Record& Record::text(std::string_view s) {
  append(s);
  return *this;
}

Record& Record::i32(std::int32_t v) {
  char buf[kInt32Width];
  put_int32(buf, v);
  append(std::string_view(buf, kInt32Width));
  return *this;
}

Record& Record::i64(std::int64_t v) {
  char buf[kInt64Width];
  put_int64(buf, v);
  append(std::string_view(buf, kInt64Width));
  return *this;
}

Record& Record::real(double x) {
  char buf[kRealWidth];
  put_real(buf, x);
  append(std::string_view(buf, kRealWidth));
  return *this;
}

// RecordAppender

void RecordAppender::begin() {
  out_.push_back(' ');
  line_len_ = 1;
}

void RecordAppender::reserve_item(int width) {
  if (line_len_ > 1 && line_len_ + static_cast<std::size_t>(width) > kFileLineLimit) {
    out_.append("\n ", 2);
    line_len_ = 1;
  }
  line_len_ += static_cast<std::size_t>(width);
}

void RecordAppender::i32(std::int32_t v) {
  reserve_item(kInt32Width);
  char buf[kInt32Width];
  out_.append(buf, static_cast<std::size_t>(put_int32(buf, v) - buf));
}

void RecordAppender::i64(std::int64_t v) {
  reserve_item(kInt64Width);
  char buf[kInt64Width];
  out_.append(buf, static_cast<std::size_t>(put_int64(buf, v) - buf));
}

void RecordAppender::field(std::string_view text) {
  // Right-justified in the width of an integer, as an ID of digits would stand.
  const std::size_t width = std::max<std::size_t>(kInt64Width, text.size() + 1);
  reserve_item(static_cast<int>(width));
  out_.append(width - text.size(), ' ');
  out_ += text;
}

void RecordAppender::real(double x) {
  reserve_item(kRealWidth);
  char buf[kRealWidth];
  out_.append(buf, static_cast<std::size_t>(put_real(buf, x) - buf));
}

void RecordAppender::end() {
  out_.push_back('\n');
}

}  // namespace gm
