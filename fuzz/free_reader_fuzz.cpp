// The free-format reader on any text: requests of item kinds chosen by the first bytes, in free
// and line mode, until the text ends. Nothing may crash, and a request never claims more lines
// than the text holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/free_reader.hpp"
#include "support/line_source.hpp"

namespace {

struct Targets {
  std::string text;
  std::int8_t i8 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  double real = 0;
};

gm::ReadItem item_of(unsigned code, Targets& t) {
  switch (code % 6) {
    case 0:
      return gm::ReadItem::text(t.text);
    case 1:
      return gm::ReadItem::text(t.text, 8);
    case 2:
      return gm::ReadItem::i8(t.i8);
    case 3:
      return gm::ReadItem::i32(t.i32);
    case 4:
      return gm::ReadItem::i64(t.i64);
    default:
      return gm::ReadItem::real(t.real);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned kinds = data[0] | (data[1] << 8);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  long lines = 1;
  for (const char c : text) lines += c == '\n';

  // Every line through the scanner alone.
  try {
    gm::LineSource src = gm::LineSource::from_text("fuzz.dat", text);
    std::string_view line, value;
    char quote = 0;
    while (src.next(line)) {
      gm::LineScanner scan(line);
      for (int k = 0; k < 10000 && scan.next(value, quote) == gm::LineScanner::Token::Value; ++k) {
      }
    }
  } catch (const gm::Error&) {
  }

  try {
    gm::FreeReader in(gm::LineSource::from_text("fuzz.dat", text));
    Targets t;
    const std::size_t count = 1 + (kinds & 3);
    std::vector<gm::ReadItem> items;
    for (std::size_t i = 0; i < count; ++i) items.push_back(item_of(kinds >> (2 + 3 * i), t));
    const auto mode = (kinds & 0x8000) ? gm::FreeReader::Mode::Line : gm::FreeReader::Mode::Free;
    for (long k = 0; k <= lines; ++k) {
      const gm::ReadResult r = in.read(items, mode);
      if (in.line_number() > lines) __builtin_trap();
      if (r.status == gm::ReadStatus::End) break;
    }
  } catch (const gm::Error&) {
  }
  return 0;
}
