// The fast reader of delimited marker lines. It accepts only what it can read with certainty: an
// ID and skipped fields that are unquoted words or simply quoted texts, integers or plain decimal
// numbers, separated by blanks or tabs with at most one comma. Anything else (a doubled quote, a
// repeat count, a slash, two commas in a row, a sign '+', a D exponent, a value out of range, too
// few values) makes it decline, and the general reader takes the line.

#include <charconv>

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
    if (!next_item(c) || !read_value(c, row[j])) return false;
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
