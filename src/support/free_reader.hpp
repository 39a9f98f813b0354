#pragma once
// Free-format reading: the one set of rules by which every text input is read.
//
//  1. Every read request starts at the beginning of the next line and takes as many lines as it
//     needs; whatever follows its last item on the last line taken is discarded.
//  2. Items are separated by blanks or tabs, by a comma (blanks around it allowed), or by the end
//     of a line. Lines that hold only blanks are passed over.
//  3. A text item that begins with an apostrophe or a quotation mark runs to the matching closing
//     mark and may hold blanks, commas and slashes (a doubled mark inside stands for one mark). An
//     unquoted text item ends at the first blank, comma, slash or end of line. A text is cut to
//     the width of its item (width 0: no cut). Texts are stored without trailing blanks, so that
//     the blank-padded comparison of fixed-width texts is plain equality.
//  4. A number is an optional sign, digits, an optional decimal point and fraction, and an optional
//     exponent introduced by E or D; an integer item must have no fraction or exponent. r*v stands
//     for r copies of v. An empty item between two commas, or r* with no value, is a null value:
//     it leaves its item unchanged.
//  5. A slash outside quotes ends the request at once; items not yet filled keep their values.
//  6. A request fails at the end of the file before all its items are filled (End), or at an item
//     that does not fit its type (Bad). Items before the failing one may have been filled; the
//     failing one and those after it keep their previous values.
//
// A request in Mode::Line must find all its items on its first line: a line that ends too early
// fails with Status::Short instead of going on to the next line (so that rows never shift).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/line_source.hpp"

namespace gm {

// A blank separates items; a tab counts as one.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
// A line of blanks only holds no item and is passed over by every reader.
inline bool is_blank_line(std::string_view line) {
  for (const char c : line) {
    if (!is_blank(c)) return false;
  }
  return true;
}

struct ReadItem {
  enum class Kind { Text, Int8, Int32, Int64, Real };
  Kind kind;
  void* target;
  std::size_t width = 0;  // texts only; 0 = no cut

  static ReadItem text(std::string& s, std::size_t width = 0) { return {Kind::Text, &s, width}; }
  static ReadItem i8(std::int8_t& v) { return {Kind::Int8, &v}; }
  static ReadItem i32(std::int32_t& v) { return {Kind::Int32, &v}; }
  static ReadItem i64(std::int64_t& v) { return {Kind::Int64, &v}; }
  static ReadItem real(double& v) { return {Kind::Real, &v}; }
};

enum class ReadStatus { Ok, End, Bad, Short };

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  std::size_t failed_item = 0;  // index of the item at which the request failed
  std::string bad_token;        // the offending value (Bad)
  bool more_on_line = false;    // the line of the last item held further items (discarded)
  // What followed the slash that ended the request, on its line: a comment, or the rest of a
  // name that needed quotes ("../data/x" reads "..", and "data/x" is here); empty without one.
  std::string after_slash;
  bool ok() const { return status == ReadStatus::Ok; }
};

// Splits one line into free-format values. Repeat counts are expanded: r*v gives v r times, r*
// gives r nulls.
class LineScanner {
 public:
  enum class Token { Value, Null, Slash, End };
  explicit LineScanner(std::string_view line) : line_(line) {}
  // value: the raw text of the value (for a quoted text: between the marks, doubled marks not yet
  // undone); quote: the quote character, or 0 for an unquoted value.
  Token next(std::string_view& value, char& quote);
  // After a Slash token: the rest of the line after the slash.
  std::string_view after_slash() const { return after_slash_; }

 private:
  std::string_view line_;
  std::string_view after_slash_;
  std::size_t pos_ = 0;
  bool after_value_ = false;  // a value was just taken (a following comma only ends it)
  long repeat_left_ = 0;
  Token repeat_token_ = Token::Value;
  std::string_view repeat_value_;
  char repeat_quote_ = 0;
};

// Converts one scanned value into an item's target. Returns false when it does not fit the type.
bool convert_value(std::string_view value, char quote, const ReadItem& item);

class FreeReader {
 public:
  enum class Mode { Free, Line };
  explicit FreeReader(std::string path) : src_(std::move(path)) {}
  explicit FreeReader(LineSource src) : src_(std::move(src)) {}

  // A request with no items takes the next line whatever it holds (a way to skip one line).
  ReadResult read(std::span<const ReadItem> items, Mode mode = Mode::Free);
  ReadResult read(std::initializer_list<ReadItem> items, Mode mode = Mode::Free) {
    return read(std::span<const ReadItem>(items.begin(), items.size()), mode);
  }
  void rewind() { src_.rewind(); }
  // 1-based number of the last line taken by the latest request.
  long line_number() const { return src_.line_number(); }
  const std::string& name() const { return src_.name(); }
  LineSource& source() { return src_; }

 private:
  LineSource src_;
};

}  // namespace gm
