#pragma once
// Free-format writing: the item layouts of every console line and of the free-format records in
// the output files.
//
//   text            exactly as given (labels carry their padding blanks)
//   32-bit integer  right-aligned in 12 columns
//   64-bit integer  right-aligned in 22 columns
//   double          24 columns, the layout of the Fortran edit descriptor 1PG24.15E3:
//                   0.1 - 0.5e-16 <= |x| < 1e15 - 0.5: fixed form with 15 significant digits,
//                   right-aligned in 19 columns and followed by 5 blanks (the number of decimals
//                   follows the G-editing rule, so a value that rounds up to the next power of ten
//                   gets one decimal fewer); otherwise d.dddddddddddddddE+ddd right-aligned in 24.
//                   An exact zero is written 0.000000000000000E+000.
//
// A line starts with one blank and the items follow each other with no separator. Console lines
// have no length limit; file records are broken before an item that would pass column 80, and the
// new line again starts with one blank.

#include <cstdint>
#include <string>
#include <string_view>

namespace gm {

inline constexpr int kInt32Width = 12;
inline constexpr int kInt64Width = 22;
inline constexpr int kRealWidth = 24;
inline constexpr int kFileLineLimit = 80;

// Each writes exactly its width of characters at p and returns p + width.
char* put_int32(char* p, std::int32_t v);
char* put_int64(char* p, std::int64_t v);
char* put_real(char* p, double x);

std::string format_int32(std::int32_t v);
std::string format_int64(std::int64_t v);
std::string format_real(double x);

// One free-format line or record being built. Items are appended; for a file record
// (line_limit = kFileLineLimit) an item that would pass the limit starts a new line.
class Record {
 public:
  explicit Record(int line_limit = 0) : limit_(line_limit) { text_.push_back(' '); }
  Record& text(std::string_view s);
  Record& i32(std::int32_t v);
  Record& i64(std::int64_t v);
  Record& real(double x);
  // The record without its final newline ('\n' between broken lines).
  const std::string& str() const { return text_; }

 private:
  void append(std::string_view item);
  int limit_;
  std::string text_;
  std::size_t line_start_ = 0;
};

// Appends one whole free-format file record (80-column rule, ending with '\n') to out, fast enough
// for files of hundreds of millions of records: no allocation besides out's own growth.
class RecordAppender {
 public:
  explicit RecordAppender(std::string& out) : out_(out) {}
  void begin();  // the leading blank of a new record
  void i32(std::int32_t v);
  void i64(std::int64_t v);
  void real(double x);
  void field(std::string_view text);  // a text item as it is (an animal's original ID)
  void end();                         // the closing '\n'

 private:
  void reserve_item(int width);
  std::string& out_;
  std::size_t line_len_ = 0;
};

}  // namespace gm
