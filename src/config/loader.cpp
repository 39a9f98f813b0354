#include "config/loader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "config/keyword_table.hpp"
#include "support/error.hpp"
#include "support/free_reader.hpp"
#include "support/quoted.hpp"

namespace gm {

namespace {

constexpr std::string_view kSeparator = "%PARSTART";
constexpr std::size_t kMaxFileEntries = 30;
constexpr std::size_t kMaxNumericEntries = 60;
constexpr std::size_t kKeywordLineWidth = 50;

std::string quoted_text(const std::string& text) {
  // Appended rather than "\"" + ..., which trips a false -Wrestrict warning of GCC 12.
  std::string out(1, '"');
  out += escaped(text);
  out += '"';
  return out;
}

// The shortest text that reads back as v.
std::string shortest(double v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

struct FileEntry {
  const Keyword* key;
  std::string name;
};

struct NumericEntry {
  const Keyword* key;
  double value;
  long line;
  bool to_default = false;  // the value line "default": the keyword's default value
};

// The value "default" (any case) of a numeric keyword, or of any keyword given by "--set".
bool is_default_word(std::string_view text) {
  constexpr std::string_view kDefault = "default";
  return text.size() == kDefault.size() &&
         std::equal(text.begin(), text.end(), kDefault.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

[[noreturn]] void fail(const FreeReader& in, long line, const std::string& what) {
  throw Error(ErrorKind::Settings,
              "line " + std::to_string(line) + " of " + in.name() + ": " + what);
}

const Keyword* find_file_keyword(const std::string& text) {
  return find_keyword(text, true);
}

const Keyword* find_numeric_keyword(const std::string& text) {
  return find_keyword(text, false);
}

// Edit distance of two keywords, letters compared without case.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
      const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// The nearest keyword; of several equally near, the one of the lowest match rank.
std::string_view nearest_keyword(std::string_view text) {
  const Keyword* best = nullptr;
  std::size_t best_distance = std::string_view::npos;
  for (const Keyword& k : keyword_table()) {
    const std::size_t d = distance(text, k.keyword);
    if (d < best_distance || (d == best_distance && k.match_rank < best->match_rank)) {
      best = &k;
      best_distance = d;
    }
  }
  return best->keyword;
}

// A line that starts with "$" but sets nothing: a typo, a keyword in the wrong section.
void note_passed_over(const FreeReader& in, const std::string& text, bool file_section,
                      std::vector<std::string>& warnings) {
  if (text.empty() || text.front() != '$') return;
  const std::string where = "line " + std::to_string(in.line_number()) + " of " + in.name() + ": ";
  if (file_section && find_numeric_keyword(text) != nullptr) {
    warnings.push_back(where + "the numeric keyword " + text +
                       " stands above the separator line \"%PARSTART\" and is passed over; "
                       "move it below");
  } else if (!file_section && find_file_keyword(text) != nullptr) {
    warnings.push_back(where + "the file keyword " + text +
                       " stands below the separator line \"%PARSTART\" and is passed over; "
                       "move it above");
  } else {
    warnings.push_back(where + quoted_text(text) + " is no keyword and is passed over; nearest " +
                       "keyword: " + std::string(nearest_keyword(text)));
  }
}

// An unquoted slash ends a name ("../data/g.bed" reads ".."), as it always has and as stored
// parameter files rely on; a slash with more of the name right after it is most likely a path cut
// short, so the warning shows how to quote it. A slash followed by a blank starts a comment.
void note_cut_name(const FreeReader& in, const std::string& keyword, const std::string& name,
                   const std::string& after_slash, std::vector<std::string>& warnings) {
  if (after_slash.empty() || is_blank(after_slash.front())) return;
  const std::size_t end = after_slash.find_first_of(" \t,");
  const std::string written = name + "/" + after_slash.substr(0, end);
  warnings.push_back(
      "line " + std::to_string(in.line_number()) + " of " + in.name() + ": the file name of " +
      keyword + " ends at the unquoted slash and reads " +
      (name.empty() ? std::string("as no name") : quoted_text(name)) +
      "; the rest of the line is passed over. Quote a name that holds a slash: " + quoted(written));
}

// The items of the next value line, joined by one blank (a keyword of several values); false at
// the end of the file.
bool read_several(FreeReader& in, std::string& joined) {
  constexpr std::size_t kMaxItems = 16;
  std::array<std::string, kMaxItems> v;
  std::vector<ReadItem> items;
  for (std::string& item : v) items.push_back(ReadItem::text(item, kFileNameWidth));
  const ReadResult r = in.read(items, FreeReader::Mode::Line);
  if (r.status == ReadStatus::End && r.failed_item == 0) return false;
  const std::size_t filled = r.ok() ? kMaxItems : r.failed_item;
  joined.clear();
  for (std::size_t k = 0; k < filled; ++k) {
    if (!v[k].empty()) joined += (joined.empty() ? "" : " ") + v[k];
  }
  return true;
}

// Reads the file section up to the separator line.
std::vector<FileEntry> read_file_section(FreeReader& in, std::vector<std::string>& warnings) {
  std::vector<FileEntry> entries;
  for (;;) {
    std::string text;
    if (!in.read({ReadItem::text(text, kKeywordLineWidth)}).ok()) {
      fail(in, in.line_number(),
           "the file ends before the separator line \"%PARSTART\"; the numeric keywords must "
           "follow a line holding %PARSTART");
    }
    if (text == kSeparator) return entries;
    const Keyword* key = find_file_keyword(text);
    if (key == nullptr) {  // comments and unknown keywords are passed over
      note_passed_over(in, text, true, warnings);
      continue;
    }
    const long key_line = in.line_number();
    if (entries.size() == kMaxFileEntries) {
      fail(in, key_line,
           "more than " + std::to_string(kMaxFileEntries) +
               " file keyword lines; give each file keyword once");
    }
    std::string name;
    ReadResult r;
    if (key->several) {
      if (!read_several(in, name)) r.status = ReadStatus::End;
    } else {
      r = in.read({ReadItem::text(name, kFileNameWidth)});
    }
    if (!r.ok()) {
      fail(in, key_line,
           "the file ends right after the file keyword " + text +
               "; its file name must follow on the next line");
    }
    if (!key->several) note_cut_name(in, text, name, r.after_slash, warnings);
    entries.push_back({key, name});
  }
}

std::vector<NumericEntry> read_numeric_section(FreeReader& in, std::vector<std::string>& warnings) {
  std::vector<NumericEntry> entries;
  for (;;) {
    std::string text;
    if (!in.read({ReadItem::text(text, kKeywordLineWidth)}).ok()) return entries;
    const Keyword* key = find_numeric_keyword(text);
    if (key == nullptr) {
      note_passed_over(in, text, false, warnings);
      continue;
    }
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
    // "default" was no number before, so no parameter file that ran reads otherwise.
    if (r.status == ReadStatus::Bad && is_default_word(r.bad_token)) {
      entries.push_back({key, 0.0, in.line_number(), true});
      continue;
    }
    if (!r.ok() || !std::isfinite(value)) {
      const std::string token =
          r.bad_token.empty() ? std::string() : " (\"" + escaped(r.bad_token) + "\")";
      fail(in, in.line_number(), "the value of " + text + token + " is not a number");
    }
    if (r.more_on_line) {
      // "0,05" reads as 0: a comma separates items.
      warnings.push_back("line " + std::to_string(in.line_number()) + " of " + in.name() +
                         ": the value line of " + text +
                         " holds more than one item; only the first is read (" + shortest(value) +
                         "); write decimals with a point");
    }
    entries.push_back({key, value, in.line_number()});
  }
}

// where: "line 7 of par.dat" or "--set $X=1e12", the start of a message.
std::int32_t to_int32(double v, const NumericEntry& e, const std::string& where) {
  const double t = std::trunc(v);
  if (!(t >= std::numeric_limits<std::int32_t>::min() &&
        t <= std::numeric_limits<std::int32_t>::max())) {
    throw Error(ErrorKind::Settings, where + ": the value of " + std::string(e.key->keyword) +
                                         " is out of the range of an integer setting");
  }
  return static_cast<std::int32_t>(t);
}

// The keyword's default value, and the keyword no longer given (as if no line had set it).
void restore_default(const Keyword& k, Settings& s) {
  if (k.file != nullptr) s.*(k.file) = std::string(k.file_default);
  if (k.real != nullptr) s.*(k.real) = k.real_default;
  if (k.integer != nullptr) s.*(k.integer) = k.integer_default;
  std::erase(s.given, std::string(k.keyword));
}

void apply(const NumericEntry& e, Settings& s, const std::string& where) {
  if (e.to_default) {
    restore_default(*e.key, s);
    return;
  }
  s.given.emplace_back(e.key->keyword);
  switch (e.key->conversion) {
    case Conversion::AsRead:
      s.*(e.key->real) = e.value;
      break;
    case Conversion::PlusTenthTrunc:
      s.*(e.key->integer) = to_int32(e.value + kSingle01, e, where);
      break;
    case Conversion::Trunc:
      s.*(e.key->integer) = to_int32(e.value, e, where);
      break;
  }
}

}  // namespace

Settings load_settings(LineSource src) {
  FreeReader in(std::move(src));
  Settings s;
  const std::vector<FileEntry> files = read_file_section(in, s.warnings);
  const std::vector<NumericEntry> numbers = read_numeric_section(in, s.warnings);
  // Entries apply in file order, so a keyword given twice takes its later value.
  for (const FileEntry& e : files) {
    s.*(e.key->file) = e.name;
    s.given.emplace_back(e.key->keyword);
  }
  for (const NumericEntry& e : numbers) {
    apply(e, s, "line " + std::to_string(e.line) + " of " + in.name());
  }
  return s;
}

Settings load_settings(const std::string& parfile) {
  Settings s = load_settings(LineSource(parfile));
  s.parfile = parfile;
  return s;
}

SetOption read_set_option(std::string_view text) {
  const std::string where = "--set " + std::string(text);
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    throw Error(ErrorKind::Settings,
                where +
                    ": KEYWORD=VALUE expected, a keyword of the parameter file, \"=\" and "
                    "its value (\"default\": the keyword's default)");
  }
  // "$" may be left out, so that the shell needs no quotes.
  std::string keyword(text.front() == '$' ? 0 : 1, '$');
  keyword += text.substr(0, equals);
  const Keyword* key = find_file_keyword(keyword);
  if (key == nullptr) key = find_numeric_keyword(keyword);
  if (key == nullptr) {
    throw Error(ErrorKind::Settings,
                where + ": " + quoted_text(keyword) +
                    " is no keyword; nearest keyword: " + std::string(nearest_keyword(keyword)));
  }
  const std::string value(text.substr(equals + 1));
  return {keyword + "=" + value, key, value};
}

void apply_set_option(const SetOption& o, Settings& s) {
  const std::string where = "--set " + o.text;
  const std::string keyword(o.key->keyword);
  s.set_options.push_back(o.text);
  if (is_default_word(o.value)) {
    restore_default(*o.key, s);
    return;
  }
  // The value is read as the value line of the parameter file would be, but for a file name
  // without quotes, which is taken as it stands: on a command line the shell has done the
  // quoting, and a slash would end the name of an unquoted value line.
  FreeReader in(LineSource::from_text(where, o.value));
  if (o.key->is_file()) {
    std::string name = o.value;
    const bool quoted = !name.empty() && (name.front() == '\'' || name.front() == '"');
    if (quoted && !in.read({ReadItem::text(name, kFileNameWidth)}).ok()) name.clear();
    if (name.empty()) {
      throw Error(ErrorKind::Settings, where + ": the file name of " + keyword + " is missing");
    }
    if (name.size() > kFileNameWidth) {
      throw Error(ErrorKind::Settings, where + ": the file name of " + keyword +
                                           " is longer than " + std::to_string(kFileNameWidth) +
                                           " characters");
    }
    s.*(o.key->file) = name;
    s.given.push_back(keyword);
    return;
  }
  double value = std::numeric_limits<double>::quiet_NaN();
  const ReadResult r = in.read({ReadItem::real(value)});
  // Unlike a value line, a value of several items is an error: no earlier file relies on it.
  if (!r.ok() || !std::isfinite(value) || r.more_on_line) {
    throw Error(ErrorKind::Settings, where + ": the value of " + keyword +
                                         " is not a number (write decimals with a point)");
  }
  apply({o.key, value, 0}, s, where);
}

namespace {

// Every option is checked before the file is read.
Settings with_set_options(const std::vector<std::string>& sets,
                          const std::function<Settings()>& start) {
  std::vector<SetOption> options;
  for (const std::string& text : sets) options.push_back(read_set_option(text));
  Settings s = start();
  for (const SetOption& o : options) apply_set_option(o, s);
  return s;
}

}  // namespace

Settings load_settings(const std::string& parfile, const std::vector<std::string>& sets) {
  return with_set_options(sets, [&] { return load_settings(parfile); });
}

Settings load_set_options(const std::vector<std::string>& sets) {
  return with_set_options(sets, [] {
    Settings s;
    s.parfile.clear();
    return s;
  });
}

}  // namespace gm
