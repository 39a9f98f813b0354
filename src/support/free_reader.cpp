#include "support/free_reader.hpp"

#include <charconv>
#include <climits>
#include <cstdlib>

namespace gm {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// The characters that end an unquoted value.
bool ends_value(char c) {
  return is_blank(c) || c == ',' || c == '/';
}

// Texts are kept without trailing blanks, so fixed-width comparison is plain equality.
void store_text(std::string_view v, char quote, std::size_t width, std::string& out) {
  const std::size_t limit = width == 0 ? std::string::npos : width;
  if (quote == 0) {
    out.assign(v.substr(0, limit));
  } else {
    out.clear();
    for (std::size_t i = 0; i < v.size() && out.size() < limit; ++i) {
      out.push_back(v[i]);
      if (v[i] == quote && i + 1 < v.size() && v[i + 1] == quote) ++i;
    }
  }
  const std::size_t last = out.find_last_not_of(' ');
  out.resize(last == std::string::npos ? 0 : last + 1);
}

// An optional sign and digits only; the target is untouched unless the whole value fits.
template <class T>
bool parse_integer(std::string_view v, T& out) {
  const std::size_t digits = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
  if (digits == v.size()) return false;
  for (std::size_t i = digits; i < v.size(); ++i) {
    if (!is_digit(v[i])) return false;
  }
  // from_chars takes a minus sign but no plus sign.
  const char* first = v.data() + (v[0] == '+' ? 1 : 0);
  const char* last = v.data() + v.size();
  T x;
  const auto [ptr, ec] = std::from_chars(first, last, x);
  if (ec != std::errc() || ptr != last) return false;
  out = x;
  return true;
}

// Checks the form [sign] digits [. digits] [(E|D) [sign] digits], with at least one mantissa
// digit. Returns the position of the exponent letter, v.size() when there is none, or
// std::string_view::npos when the form does not hold.
std::size_t real_form(std::string_view v) {
  const std::size_t n = v.size();
  std::size_t i = 0;
  if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  for (; i < n && is_digit(v[i]); ++i) ++mantissa_digits;
  if (i < n && v[i] == '.') {
    for (++i; i < n && is_digit(v[i]); ++i) ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::string_view::npos;
  if (i == n) return n;
  const char e = v[i];
  if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return std::string_view::npos;
  const std::size_t exponent = i++;
  if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
  const std::size_t exponent_digits_start = i;
  while (i < n && is_digit(v[i])) ++i;
  if (i == exponent_digits_start || i != n) return std::string_view::npos;
  return exponent;
}

// v has the checked form, with an 'e' exponent and no plus sign.
bool to_double(std::string_view v, double& out) {
  double x;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (ec == std::errc::result_out_of_range) {
    // A magnitude beyond the range of a double reads as infinity, one below it as zero (or
    // the nearest subnormal), as the C library gives; later checks see the non-finite values.
    x = std::strtod(std::string(v).c_str(), nullptr);
  } else if (ec != std::errc() || ptr != v.data() + v.size()) {
    return false;
  }
  out = x;
  return true;
}

bool parse_real(std::string_view v, double& out) {
  const std::size_t exponent = real_form(v);
  if (exponent == std::string_view::npos) return false;
  const bool plus = v[0] == '+';
  const bool letter_d = exponent < v.size() && (v[exponent] == 'D' || v[exponent] == 'd');
  if (!plus && !letter_d) return to_double(v, out);
  // from_chars takes neither a plus sign nor the letter D: the value is rewritten in a small
  // buffer (a long one, which is rare, in a string).
  char small[64];
  std::string large;
  char* p = small;
  if (v.size() > sizeof small) {
    large.resize(v.size());
    p = large.data();
  }
  std::size_t len = 0;
  for (std::size_t i = plus ? 1 : 0; i < v.size(); ++i) p[len++] = i == exponent ? 'e' : v[i];
  return to_double(std::string_view(p, len), out);
}

}  // namespace

LineScanner::Token LineScanner::next(std::string_view& value, char& quote) {
  if (repeat_left_ > 0) {
    --repeat_left_;
    value = repeat_value_;
    quote = repeat_quote_;
    return repeat_token_;
  }
  const std::size_t n = line_.size();
  for (;;) {
    while (pos_ < n && is_blank(line_[pos_])) ++pos_;
    if (pos_ == n) return Token::End;
    if (line_[pos_] == ',') {
      ++pos_;
      // A comma right after a value only ends it; any other comma marks an empty value.
      if (after_value_) {
        after_value_ = false;
        continue;
      }
      value = {};
      quote = 0;
      return Token::Null;
    }
    break;
  }
  if (line_[pos_] == '/') {
    after_slash_ = line_.substr(pos_ + 1);
    pos_ = n;  // nothing after a slash is read
    return Token::Slash;
  }
  after_value_ = true;

  // A repeat count: a positive integer followed by '*'.
  long repeat = 0;
  std::size_t star = pos_;
  while (star < n && is_digit(line_[star])) ++star;
  if (star > pos_ && star < n && line_[star] == '*') {
    const auto [ptr, ec] = std::from_chars(line_.data() + pos_, line_.data() + star, repeat);
    if (ec == std::errc::result_out_of_range) repeat = LONG_MAX;
    if (repeat > 0) pos_ = star + 1;
  }

  Token token = Token::Value;
  quote = 0;
  if (repeat > 0 && (pos_ == n || ends_value(line_[pos_]))) {
    token = Token::Null;  // r* with no value: r empty values
    value = {};
  } else if (line_[pos_] == '\'' || line_[pos_] == '"') {
    quote = line_[pos_++];
    const std::size_t start = pos_;
    std::size_t stop = n;  // an unclosed text runs to the end of the line
    for (std::size_t at = start;;) {
      const std::size_t close = line_.find(quote, at);
      if (close == std::string_view::npos) break;
      if (close + 1 < n && line_[close + 1] == quote) {  // a doubled mark stands for one
        at = close + 2;
        continue;
      }
      stop = close;
      break;
    }
    value = line_.substr(start, stop - start);
    pos_ = stop == n ? n : stop + 1;
  } else {
    const std::size_t start = pos_;
    while (pos_ < n && !ends_value(line_[pos_])) ++pos_;
    value = line_.substr(start, pos_ - start);
  }

  if (repeat > 1) {
    repeat_left_ = repeat - 1;
    repeat_token_ = token;
    repeat_value_ = value;
    repeat_quote_ = quote;
  }
  return token;
}

bool convert_value(std::string_view value, char quote, const ReadItem& item) {
  if (item.kind == ReadItem::Kind::Text) {
    store_text(value, quote, item.width, *static_cast<std::string*>(item.target));
    return true;
  }
  if (quote != 0) return false;  // a quoted value is a text, never a number
  switch (item.kind) {
    case ReadItem::Kind::Int8:
      return parse_integer(value, *static_cast<std::int8_t*>(item.target));
    case ReadItem::Kind::Int32:
      return parse_integer(value, *static_cast<std::int32_t*>(item.target));
    case ReadItem::Kind::Int64:
      return parse_integer(value, *static_cast<std::int64_t*>(item.target));
    case ReadItem::Kind::Real:
      return parse_real(value, *static_cast<double*>(item.target));
    case ReadItem::Kind::Text:
      break;
  }
  return false;
}

ReadResult FreeReader::read(std::span<const ReadItem> items, Mode mode) {
  ReadResult result;
  std::string_view line;
  if (items.empty()) {  // a request with no items takes one line, whatever it holds
    if (!src_.next(line)) result.status = ReadStatus::End;
    return result;
  }
  std::size_t i = 0;
  while (src_.next(line)) {
    if (is_blank_line(line)) continue;
    LineScanner scan(line);
    std::string_view value;
    char quote = 0;
    for (;;) {
      const LineScanner::Token token = scan.next(value, quote);
      if (token == LineScanner::Token::End) break;
      if (token == LineScanner::Token::Slash) {
        result.after_slash.assign(scan.after_slash());
        return result;
      }
      if (token == LineScanner::Token::Value && !convert_value(value, quote, items[i])) {
        result.status = ReadStatus::Bad;
        result.failed_item = i;
        result.bad_token.assign(value);
        return result;
      }
      if (++i == items.size()) {  // the rest of the line is discarded, but noted
        const LineScanner::Token rest = scan.next(value, quote);
        result.more_on_line = rest == LineScanner::Token::Value || rest == LineScanner::Token::Null;
        if (rest == LineScanner::Token::Slash) result.after_slash.assign(scan.after_slash());
        return result;
      }
    }
    if (mode == Mode::Line) {
      result.status = ReadStatus::Short;
      result.failed_item = i;
      return result;
    }
  }
  result.status = ReadStatus::End;
  result.failed_item = i;
  return result;
}

}  // namespace gm
