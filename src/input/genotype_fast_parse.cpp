// The fast reader of delimited marker lines. It accepts only what it can read with certainty: an
// ID and skipped fields that are unquoted words or simply quoted texts, integers or plain decimal
// numbers, separated by blanks or tabs with at most one comma. Anything else (a doubled quote, a
// repeat count, a slash, two commas in a row, a sign '+', a D exponent, a value out of range, too
// few values) makes it decline, and the general reader takes the line.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "input/genotype_parse.hpp"

namespace gm {

namespace {

struct Cursor {
  const char* p;
  const char* end;
};

inline bool is_sep(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// An item must be followed by a blank, a tab, a comma or the end of the line.
inline bool at_item_end(const Cursor& c) {
  return c.p == c.end || is_sep(*c.p) || *c.p == ',';
}

// Moves from the end of an item to the start of the next: blanks, at most one comma, blanks.
inline bool next_item(Cursor& c) {
  while (c.p != c.end && is_sep(*c.p)) ++c.p;
  if (c.p != c.end && *c.p == ',') {
    ++c.p;
    while (c.p != c.end && is_sep(*c.p)) ++c.p;
    if (c.p != c.end && *c.p == ',') return false;  // an empty value
  }
  return c.p != c.end;
}

// Passes over a text item (the ID or a skipped field).
bool skip_text(Cursor& c) {
  const char first = *c.p;
  if (first == '\'' || first == '"') {
    const char* close = c.p + 1;
    while (close != c.end && *close != first) ++close;
    if (close == c.end) return false;
    c.p = close + 1;
    return at_item_end(c);  // a doubled quote fails here too
  }
  if (first == ',' || first == '/') return false;
  for (; c.p != c.end && !is_sep(*c.p) && *c.p != ','; ++c.p) {
    const char ch = *c.p;
    if (ch == '/' || ch == '*' || ch == '\'' || ch == '"') return false;
  }
  return true;
}

inline bool read_int8(Cursor& c, std::int8_t& out) {
  if (is_digit(*c.p) && (c.p + 1 == c.end || c.p[1] == ' ')) {  // the usual one-digit code
    out = static_cast<std::int8_t>(*c.p++ - '0');
    return true;
  }
  const bool negative = *c.p == '-';
  if (negative) ++c.p;
  int v = 0;
  int digits = 0;
  for (; c.p != c.end && is_digit(*c.p); ++c.p) {
    if (++digits > 3) return false;
    v = v * 10 + (*c.p - '0');
  }
  if (digits == 0 || !at_item_end(c)) return false;
  if (negative) v = -v;
  if (v < -128 || v > 127) return false;
  out = static_cast<std::int8_t>(v);
  return true;
}

// Four one-digit codes, each followed by one blank ("d d d d "), the usual layout of a marker line,
// from the 8 bytes at p into out: false when the bytes are anything else. Each code is the low
// byte of a 16-bit lane: adding 0x100 - '0' sets the lane's bit 8 when the byte is '0' or more,
// adding 0x100 - ':' when it is beyond '9'.
static_assert(std::endian::native == std::endian::little, "the lanes are read little-endian");
inline bool read_four_digits(const char* p, std::int8_t* out) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  constexpr std::uint64_t kLow = 0x00FF00FF00FF00FF, kBit8 = 0x0100010001000100;
  if ((x & ~kLow) != 0x2000200020002000) return false;  // the blanks (little-endian bytes)
  const std::uint64_t d = x & kLow;
  if (((d + 0x00D000D000D000D0) & kBit8) != kBit8 || ((d + 0x00C600C600C600C6) & kBit8) != 0) {
    return false;
  }
  std::uint64_t v = d - 0x0030003000300030;
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFF;
  v = (v | (v >> 16)) & 0x00000000FFFFFFFF;
  const auto four = static_cast<std::uint32_t>(v);
  std::memcpy(out, &four, sizeof four);
  return true;
}

// [-] digits [. digits] [e|E [sign] digits], the common ground of from_chars and the free-format
// number form.
inline bool read_real(Cursor& c, double& out) {
  const char* start = c.p;
  const char* q = c.p;
  if (*q == '-') ++q;
  const char* digits = q;
  while (q != c.end && is_digit(*q)) ++q;
  if (q == digits) return false;
  if (q != c.end && *q == '.') {
    const char* frac = ++q;
    while (q != c.end && is_digit(*q)) ++q;
    if (q == frac) return false;
  }
  if (q != c.end && (*q == 'e' || *q == 'E')) {
    ++q;
    if (q != c.end && (*q == '+' || *q == '-')) ++q;
    const char* exp = q;
    while (q != c.end && is_digit(*q)) ++q;
    if (q == exp) return false;
  }
  c.p = q;
  if (!at_item_end(c)) return false;
  const auto [ptr, ec] = std::from_chars(start, q, out);
  return ec == std::errc() && ptr == q;
}

template <class T, class ReadValue>
bool parse_fast(std::string_view line, const RowLayout& lay, T* row, ReadValue read_value) {
  Cursor c{line.data(), line.data() + line.size()};
  while (c.p != c.end && is_sep(*c.p)) ++c.p;
  if (c.p == c.end || !skip_text(c)) return false;
  for (std::int32_t k = 0; k < lay.nskip; ++k) {
    if (!next_item(c) || !skip_text(c)) return false;
  }
  for (std::int64_t j = 0; j < lay.nvalues; ++j) {
    if (!next_item(c)) return false;
    if constexpr (std::is_same_v<T, std::int8_t>) {
      // Runs of one-digit codes four at a time; the last values of the line (not followed by a
      // blank) and anything else one at a time.
      while (j + 4 < lay.nvalues && c.end - c.p >= 8 && read_four_digits(c.p, row + j)) {
        j += 4;
        c.p += 8;
        if (!next_item(c)) return false;  // more blanks or a comma may follow the run's last blank
      }
    }
    if (!read_value(c, row[j])) return false;
  }
  // Only blanks and one comma (which ends the last value) may follow it; anything else (a slash,
  // more values) is for the general reader to accept or reject.
  while (c.p != c.end && is_sep(*c.p)) ++c.p;
  if (c.p != c.end && *c.p == ',') ++c.p;
  while (c.p != c.end && is_sep(*c.p)) ++c.p;
  return c.p == c.end;
}

}  // namespace

bool parse_delimited_fast(std::string_view line, const RowLayout& lay, std::int8_t* row) {
  return parse_fast(line, lay, row, read_int8);
}

bool parse_delimited_fast(std::string_view line, const RowLayout& lay, double* row) {
  return parse_fast(line, lay, row, read_real);
}

}  // namespace gm
