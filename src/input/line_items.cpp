/*
 * Reads up to kMaxLineItems free-format items from one line into caller-given targets and records
 * the state of each item; it also builds the wording that messages use for a file, a line, an
 * animal and a count. read_line_items takes tokens one at a time from a LineScanner and converts
 * each value with convert_value. After the first value that does not convert, later values are
 * only marked Skipped.
 */
#include "input/line_items.hpp"

#include <algorithm>

namespace gm {

// Items start Absent and are set in order, so the first Absent index is the number of items
// present; when all kMaxLineItems are set, find returns end and the count is kMaxLineItems.
std::size_t LineItems::present() const {
  return static_cast<std::size_t>(std::find(state.begin(), state.end(), ItemState::Absent) -
                                  state.begin());
}

LineItems read_line_items(std::string_view line, std::span<const ReadItem> items) {
  LineItems out;
  out.state.fill(ItemState::Absent);
  LineScanner scan(line);
  std::string_view value;
  char quote = 0;
  bool failed = false;
  for (std::size_t i = 0; i < items.size() && i < kMaxLineItems; ++i) {
    const LineScanner::Token token = scan.next(value, quote);
    // End or a slash stops reading: this item and every later one stay Absent and their targets
    // are not touched.
    if (token == LineScanner::Token::End || token == LineScanner::Token::Slash) break;
    if (token == LineScanner::Token::Value) out.text[i] = value;
    if (token == LineScanner::Token::Null) {
      out.state[i] = ItemState::Null;
    } else if (failed) {
      out.state[i] = ItemState::Skipped;
    } else if (convert_value(value, quote, items[i])) {
      out.state[i] = ItemState::Filled;
    } else {
      out.state[i] = ItemState::Bad;
      out.bad_token.assign(value);
      failed = true;
    }
  }
  return out;
}

std::string line_prefix(const std::string& file, long line, std::string_view animal) {
  std::string s = "line " + std::to_string(line) + " of " + file;
  if (!animal.empty()) {
    s += " (animal ";
    s += escaped(animal);
    s += ')';
  }
  s += ": ";
  return s;
}

std::string grouped(std::int64_t n) {
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  std::string s = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits left. For 1234567 the
    // digits left before the 2nd and 5th digits are 6 and 3, which gives 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(digits[i]);
  }
  return s;
}

}  // namespace gm
