#pragma once
// The console log: every line the program writes goes through here, to standard output (or, in
// tests, to a string). Warnings and errors are also written to standard error, one line each
// starting "gmatrix: warning:" or "gmatrix: error:" (the name of the program: gmatrix-mpi's
// start "gmatrix-mpi:"), so that scripts and terminals see them.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/free_format.hpp"

namespace gm {

// The name that starts every line of the program on standard error: "gmatrix" unless main sets
// another before anything is written.
void set_program_name(std::string_view name);
std::string_view program_name();

class Console {
 public:
  explicit Console(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}
  // A console that collects its lines into a string (for tests).
  static Console to_string();

  void line(const Record& r);         // a free-format line
  void line(std::string_view label);  // a free-format line of one text item
  void empty();                       // a free-format line with no item: " "
  void blank();                       // a free-format line of one text item " ": "  "
  void raw(std::string_view text);    // a line written as it stands (no leading blank)
  // A timing line: blank(), then the label followed by the seconds as a double.
  void timing(std::string_view label, double seconds);
  // A log line whose text starts "warning: ", also written to standard error. After
  // make_warnings_errors(), no line: a Settings error whose message holds the warning's text.
  void warning(const Record& r);
  void warning(std::string_view text);
  // One warning line for each text; after make_warnings_errors(), one error holding
  // them all.
  void warnings(const std::vector<std::string>& texts);
  // "--strict": from now on every warning is an error.
  void make_warnings_errors() { strict_ = true; }
  // The lines of an error message on the log, and the message as one line on standard error.
  void error(std::string_view message);
  // Text written as it stands to standard output, outside the log (--help, --version).
  void text(std::string_view text);
  // "gmatrix: " (program_name()) and text on standard error only (the resources of a run, a wrong
  // command line).
  void status(std::string_view text);

  const std::string& captured() const { return captured_; }
  const std::string& captured_errors() const { return captured_err_; }

 private:
  void emit(std::string_view text);
  void emit_error(std::string_view kind, std::string_view text);
  std::FILE* out_;
  std::FILE* err_;
  std::string captured_;
  std::string captured_err_;
  bool strict_ = false;
};

}  // namespace gm
