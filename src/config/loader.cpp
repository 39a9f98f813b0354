#include "config/loader.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "config/keywords.hpp"
#include "textio/error.hpp"
#include "textio/free_reader.hpp"

namespace gm {

namespace {

struct FileEntry {
  const FileKeyword* key;
  std::string name;
};

struct NumericEntry {
  const NumericKeyword* key;
  double value;
  long line;
};

[[noreturn]] void fail(const FreeReader& in, long line, const std::string& what) {
  throw Error(ErrorKind::Settings,
              "line " + std::to_string(line) + " of " + in.name() + ": " + what);
}

const FileKeyword* find_file_keyword(const std::string& text) {
  for (const auto& k : kFileKeywords) {
    if (text == k.keyword) return &k;
  }
  return nullptr;
}

const NumericKeyword* find_numeric_keyword(const std::string& text) {
  for (const auto& k : kNumericKeywords) {
    if (text == k.keyword) return &k;
  }
  return nullptr;
}

// Reads the file section up to the separator line.
std::vector<FileEntry> read_file_section(FreeReader& in) {
  std::vector<FileEntry> entries;
  for (;;) {
    std::string text;
    if (!in.read({ReadItem::text(text, kKeywordLineWidth)}).ok()) {
      fail(in, in.line_number(),
           "the file ends before the separator line \"%PARSTART\"; the numeric keywords must "
           "follow a line holding %PARSTART");
    }
    if (text == kSeparator) return entries;
    const FileKeyword* key = find_file_keyword(text);
    if (key == nullptr) continue;  // comments and unknown keywords are passed over
    const long key_line = in.line_number();
    if (entries.size() == kMaxFileEntries) {
      fail(in, key_line,
           "more than " + std::to_string(kMaxFileEntries) +
               " file keyword lines; give each file keyword once");
    }
    std::string name;
    if (!in.read({ReadItem::text(name, kFileNameWidth)}).ok()) {
      fail(in, key_line,
           "the file ends right after the file keyword " + text +
               "; its file name must follow on the next line");
    }
    entries.push_back({key, name});
  }
}

std::vector<NumericEntry> read_numeric_section(FreeReader& in) {
  std::vector<NumericEntry> entries;
  for (;;) {
    std::string text;
    if (!in.read({ReadItem::text(text, kKeywordLineWidth)}).ok()) return entries;
    const NumericKeyword* key = find_numeric_keyword(text);
    if (key == nullptr) continue;
    const long key_line = in.line_number();
    if (entries.size() == kMaxNumericEntries) {
      fail(in, key_line,
           "more than " + std::to_string(kMaxNumericEntries) +
               " numeric keyword lines; give each numeric keyword once");
    }
    double value = std::numeric_limits<double>::quiet_NaN();
    const ReadResult r = in.read({ReadItem::real(value)});
    if (r.status == ReadStatus::End) {
      fail(in, key_line,
           "the file ends right after the keyword " + text +
               "; its value must follow on the next line");
    }
    if (!r.ok() || !std::isfinite(value)) {
      const std::string token = r.bad_token.empty() ? std::string() : " (\"" + r.bad_token + "\")";
      fail(in, in.line_number(), "the value of " + text + token + " is not a number");
    }
    entries.push_back({key, value, in.line_number()});
  }
}

std::int32_t to_int32(double v, const NumericEntry& e) {
  const double t = std::trunc(v);
  if (!(t >= std::numeric_limits<std::int32_t>::min() &&
        t <= std::numeric_limits<std::int32_t>::max())) {
    throw Error(ErrorKind::Settings, "line " + std::to_string(e.line) + " of " +
                                         std::string(kParFile) + ": the value of " +
                                         std::string(e.key->keyword) +
                                         " is out of the range of an integer setting");
  }
  return static_cast<std::int32_t>(t);
}

void apply(const NumericEntry& e, Settings& s) {
  switch (e.key->conversion) {
    case Conversion::AsRead:
      s.*(e.key->real) = e.value;
      break;
    case Conversion::PlusTenthTrunc:
      s.*(e.key->integer) = to_int32(e.value + kSingle01, e);
      break;
    case Conversion::Trunc:
      s.*(e.key->integer) = to_int32(e.value, e);
      break;
  }
}

}  // namespace

Settings load_settings(LineSource src) {
  FreeReader in(std::move(src));
  Settings s;
  const std::vector<FileEntry> files = read_file_section(in);
  const std::vector<NumericEntry> numbers = read_numeric_section(in);
  // Entries apply in file order, so a keyword given twice takes its later value.
  for (const FileEntry& e : files) s.*(e.key->name) = e.name;
  for (const NumericEntry& e : numbers) apply(e, s);
  return s;
}

Settings load_settings() {
  return load_settings(LineSource(kParFile));
}

}  // namespace gm
