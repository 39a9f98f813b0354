/*
 * Writes each console line and a newline to the FILE given, flushing at once, or appends it to a
 * string when that FILE is null.
 */
#include "textio/console.hpp"

namespace gm {

Console Console::to_string() {
  return Console(nullptr);
}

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
  // empty() and blank() differ by one blank: a single space, or two.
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
