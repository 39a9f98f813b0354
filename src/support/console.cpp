/*
 * Sends each log line either to a stream or, when the stream pointer is null, into a captured
 * string. Standard-error lines go the same way, to err_ or to captured_err_. Warnings and errors
 * go first to the log through line() and then through emit_error(), as one line starting with the
 * program name. Output is flushed before standard error is written so that the two keep their
 * order on a shared terminal. In strict mode a warning throws a Settings Error before anything is
 * written.
 */
#include "support/console.hpp"

#include <algorithm>
#include <string>

#include "support/error.hpp"

namespace gm {

namespace {

// A function-local static, so the name exists before main runs; set_program_name replaces it for
// every later line.
std::string& name_of_program() {
  static std::string name = "gmatrix";
  return name;
}

}  // namespace

void set_program_name(std::string_view name) {
  name_of_program() = name;
}

std::string_view program_name() {
  return name_of_program();
}

Console Console::to_string() {
  return Console(nullptr, nullptr);
}

// A null out_ means a capturing console: the line and its '\n' are appended to captured_.
// Otherwise the text is written and flushed at once.
void Console::emit(std::string_view text) {
  if (out_ == nullptr) {
    captured_.append(text);
    captured_.push_back('\n');
    return;
  }
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void Console::line(const Record& r) {
  emit(r.str());
}
void Console::line(std::string_view label) {
  emit(Record().text(label).str());
}
void Console::empty() {
  emit(" ");
}
void Console::blank() {
  emit("  ");
}
void Console::raw(std::string_view text) {
  emit(text);
}

void Console::timing(std::string_view label, double seconds) {
  blank();
  line(Record().text(label).real(seconds));
}

}  // namespace gm

namespace gm {

namespace {

// The text of a log line as one line of standard error: no leading or doubled blanks, line ends
// turned into "; ".
std::string one_line(std::string_view text) {
  std::string out;
  // Starting as true drops leading blanks; a later blank is kept only after a non-blank character.
  // For example, "a  b\n c\n" becomes "a b; c": the doubled blank is cut, each line end adds "; ",
  // and the final loop strips the trailing "; ".
  bool blank = true;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (!out.empty()) out += "; ";
      blank = true;
    } else if (c == ' ') {
      if (!blank) out += ' ';
      blank = true;
    } else {
      out += c;
      blank = false;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

}  // namespace

void Console::emit_error(std::string_view kind, std::string_view text) {
  std::string line(program_name());
  line += ": ";
  line += kind;
  line += ": ";
  line += one_line(text);
  if (err_ == nullptr) {
    captured_err_ += line;
    captured_err_ += '\n';
    return;
  }
  line += '\n';
  // Flushing standard output first puts the log lines already written ahead of this line when both
  // reach one terminal.
  std::fflush(out_);
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fflush(err_);
}

namespace {

constexpr std::string_view kStrictError = "--strict: a warning stops the run";

}  // namespace

void Console::warning(const Record& r) {
  std::string_view text = r.str();
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // Removing the leading blanks and "warning:" keeps the standard-error line from reading
  // "warning: warning:". The blank after the colon is dropped by one_line.
  if (text.starts_with("warning:")) text.remove_prefix(8);
  if (strict_) {
    throw Error(ErrorKind::Settings, std::string(kStrictError) + "\n" + one_line(text));
  }
  line(r);
  emit_error("warning", text);
}

void Console::warning(std::string_view text) {
  warning(Record().text(std::string("warning: ") + std::string(text)));
}

void Console::warnings(const std::vector<std::string>& texts) {
  if (strict_ && !texts.empty()) {
    std::string what(kStrictError);
    // Each text goes on its own line under the strict message, so all the warnings are reported in
    // one error.
    for (const std::string& t : texts) (what += '\n') += t;
    throw Error(ErrorKind::Settings, what);
  }
  for (const std::string& t : texts) warning(t);
}

void Console::error(std::string_view message) {
  std::size_t start = 0;
  while (start < message.size()) {
    // When find gives npos, min caps end at the message's size. With "a\nb" the lines are "a" and
    // "b". A final '\n' makes no empty line, because start then reaches size.
    const std::size_t end = std::min(message.find('\n', start), message.size());
    line(message.substr(start, end - start));
    start = end + 1;
  }
  emit_error("error", message);
}

void Console::text(std::string_view text) {
  if (out_ == nullptr) {
    captured_.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void Console::status(std::string_view text) {
  std::string line = std::string(program_name()) + ": " + std::string(text);
  // The line always holds the program name and ": ", so back() is never taken on an empty string.
  if (line.back() != '\n') line += '\n';
  if (err_ == nullptr) {
    captured_err_ += line;
    return;
  }
  if (out_ != nullptr) std::fflush(out_);
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fflush(err_);
}

}  // namespace gm
