#pragma once
// The console log: every line the program writes goes through here, to standard output (or, in
// tests, to a string).

#include <cstdio>
#include <string>
#include <string_view>

#include "textio/free_format.hpp"

namespace gm {

class Console {
 public:
  explicit Console(std::FILE* out = stdout) : out_(out) {}
  // A console that collects its lines into a string (for tests).
  static Console to_string();

  void line(const Record& r);         // a free-format line
  void line(std::string_view label);  // a free-format line of one text item
  void empty();                       // a free-format line with no item: " "
  void blank();                       // a free-format line of one text item " ": "  "
  void raw(std::string_view text);    // a line written as it stands (no leading blank)
  // A timing line: blank(), then the label followed by the seconds as a double.
  void timing(std::string_view label, double seconds);

  const std::string& captured() const { return captured_; }

 private:
  void emit(std::string_view text);
  std::FILE* out_;
  std::string captured_;
};

}  // namespace gm
