/*
 * Turns input items into text fit for messages. Each byte of the shown part is copied or escaped,
 * the shown part stops at kShownItemBytes without splitting a UTF-8 character, and a cut item ends
 * with its full byte count.
 */
#include "support/quoted.hpp"

namespace gm {

namespace {

void append_escape(std::string& s, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  switch (c) {
    case '\0':
      s += "\\0";
      return;
    case '\t':
      s += "\\t";
      return;
    case '\n':
      s += "\\n";
      return;
    case '\r':
      s += "\\r";
      return;
    case '\\':
      s += "\\\\";
      return;
    default:
      s += "\\x";
      // Two hex digits, high nibble first: 0x1B gives 1 and 11, so \x1B.
      s.push_back(kHex[c >> 4]);
      s.push_back(kHex[c & 15]);
  }
}

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '\\';
}

// The length of the shown part: at most kShownItemBytes, not ending inside a UTF-8 sequence.
std::size_t shown_length(std::string_view value) {
  if (value.size() <= kShownItemBytes) return value.size();
  std::size_t n = kShownItemBytes;
  while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string with_separators(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each group of three counted from the right: 52428800 has 8 digits, so
    // commas go before indices 2 and 5, giving 52,428,800.
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(digits[i]);
  }
  return s;
}

}  // namespace

std::string escaped(std::string_view value) {
  const std::size_t shown = shown_length(value);
  std::string s;
  s.reserve(shown + 24);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (needs_escape(c)) {
      append_escape(s, c);
    } else {
      s.push_back(static_cast<char>(c));
    }
  }
  if (shown < value.size()) s += "...(" + with_separators(value.size()) + " bytes)";
  return s;
}

std::string quoted(std::string_view value) {
  return '\'' + escaped(value) + '\'';
}

}  // namespace gm
