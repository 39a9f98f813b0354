// Reading the pedigree file: one animal per line, animal, sire and dam as new IDs. The three
// integers must stand on one line (a short line would otherwise shift every later animal); items
// after the third are ignored, blank lines are passed over.

#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pedigree/pedigree.hpp"
#include "pedigree/pedigree_checks.hpp"
#include "pedigree/pedigree_index.hpp"
#include "support/error.hpp"
#include "support/free_reader.hpp"
#include "support/line_source.hpp"
#include "support/quoted.hpp"

namespace gm {

namespace {

// The common form: plain integers separated by blanks or single commas. Returns false on anything
// else (signs, repeat counts, quotes, nulls, a short line, ...), which the general scanner decides.
bool parse_plain(std::string_view line, std::int64_t (&v)[3]) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (int k = 0; k < 3; ++k) {
    while (p < end && is_blank(*p)) ++p;
    if (k > 0 && p < end && *p == ',') {
      ++p;
      while (p < end && is_blank(*p)) ++p;
    }
    if (p == end || *p == '+' || *p == ',') return false;
    const auto [next, ec] = std::from_chars(p, end, v[k]);
    if (ec != std::errc() || next == p) return false;
    p = next;
    if (p < end && !is_blank(*p) && *p != ',' && *p != '/') return false;
  }
  return true;
}

bool ends_with_comma(std::string_view line) {
  while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  return !line.empty() && line.back() == ',';
}

// The general free-format scan of one line; throws naming the line and the offending item.
void parse_general(std::string_view line, std::int64_t (&v)[3], const std::string& where,
                   bool first) {
  static const char* const kNames[3] = {"animal", "sire", "dam"};
  LineScanner scan(line);
  for (int k = 0; k < 3; ++k) {
    std::string_view value;
    char quote = 0;
    const LineScanner::Token t = scan.next(value, quote);
    // An empty field of a comma-separated line (a spreadsheet's empty cell) is an unknown parent,
    // the last one too ("5,4," ends with it).
    const bool last_empty = k == 2 && t == LineScanner::Token::End && ends_with_comma(line);
    if ((t == LineScanner::Token::Null && k > 0) || last_empty) {
      v[k] = 0;
      continue;
    }
    if (t != LineScanner::Token::Value) {
      throw Error(ErrorKind::Malformed, where + ": " + std::to_string(k) +
                                            " integers found, 3 expected (animal, sire, dam)");
    }
    if (!convert_value(value, quote, ReadItem::i64(v[k]))) {
      throw Error(ErrorKind::Malformed, where + ": the " + kNames[k] + " ID " + quoted(value) +
                                            " is not an integer" + (first ? header_hint() : ""));
    }
  }
}

// An animal listed twice with other parents has no defined A; the same line twice is harmless
// and only noted (the first line of an animal is the one used).
void check_repeated_animals(Pedigree& ped, const std::string& path,
                            const std::vector<std::int64_t>& line_numbers) {
  constexpr std::size_t kMaxNotes = 5;
  std::unordered_map<std::int64_t, std::size_t> first;
  first.reserve(ped.animal.size());
  std::size_t repeats = 0;
  for (std::size_t i = 0; i < ped.animal.size(); ++i) {
    const auto [it, added] = first.emplace(ped.animal[i], i);
    if (added) continue;
    const std::size_t j = it->second;
    const std::string here = "line " + std::to_string(line_numbers[i]) + " of " + path;
    const std::string there = "line " + std::to_string(line_numbers[j]);
    if (ped.sire[i] != ped.sire[j] || ped.dam[i] != ped.dam[j]) {
      throw Error(ErrorKind::Inconsistent,
                  here + ": animal " + std::to_string(ped.animal[i]) + " has sire " +
                      std::to_string(ped.sire[i]) + " and dam " + std::to_string(ped.dam[i]) +
                      ", but " + there + " gives it sire " + std::to_string(ped.sire[j]) +
                      " and dam " + std::to_string(ped.dam[j]) + "; list each animal once");
    }
    if (++repeats <= kMaxNotes) {
      ped.warnings.push_back(here + ": animal " + std::to_string(ped.animal[i]) + " repeats " +
                             there + "; the repeat is passed over");
    }
  }
  if (repeats > kMaxNotes) {
    ped.warnings.push_back(path + ": " + std::to_string(repeats - kMaxNotes) +
                           " more repeated pedigree lines");
  }
}

// An animal whose sire and dam are one animal of the pedigree (two unknown parents are not one).
void warn_selfed(Pedigree& ped, const PedigreeIndex& ix, const std::string& path,
                 const std::vector<std::int64_t>& line_numbers) {
  std::vector<SelfedLine> selfed;
  for (std::size_t i = 0; i < ped.animal.size(); ++i) {
    if (ix.sire[i] >= 0 && ix.sire[i] == ix.dam[i]) {
      selfed.push_back({line_numbers[i], std::to_string(ped.sire[i])});
    }
  }
  for (std::string& w : selfing_warnings(path, selfed)) ped.warnings.push_back(std::move(w));
}

// The pedigree of the lines of src, read to its end; with header, its first line is passed over.
Pedigree read_pedigree_lines(LineSource& src, bool header) {
  const std::string& path = src.name();
  Pedigree ped;
  std::vector<std::int64_t> line_numbers;  // for the message about a loop
  std::string_view line;
  bool first = true;
  while (src.next(line)) {
    if (is_blank_line(line)) continue;
    if (std::exchange(first, false) && header) continue;
    if (ped.animal.size() == static_cast<std::size_t>(INT32_MAX)) {
      throw Error(ErrorKind::Malformed,
                  path + ": more than " + std::to_string(INT32_MAX) + " pedigree lines");
    }
    std::int64_t v[3];
    if (!parse_plain(line, v)) {
      parse_general(line, v, "line " + std::to_string(src.line_number()) + " of " + path,
                    line_numbers.empty());
    }
    if (v[0] == 0) {
      throw Error(ErrorKind::Malformed,
                  "line " + std::to_string(src.line_number()) + " of " + path +
                      ": animal ID 0; 0 stands for an unknown parent and cannot be an animal");
    }
    ped.animal.push_back(v[0]);
    ped.sire.push_back(v[1]);
    ped.dam.push_back(v[2]);
    line_numbers.push_back(src.line_number());
  }
  check_repeated_animals(ped, path, line_numbers);
  const PedigreeIndex ix = index_pedigree(ped, path, &line_numbers);  // rejects a loop
  warn_selfed(ped, ix, path, line_numbers);
  return ped;
}

}  // namespace

Pedigree read_pedigree(const std::string& path, FileDigest* digest, bool header) {
  LineSource src(path);
  Pedigree ped = read_pedigree_lines(src, header);
  if (digest != nullptr) *digest = src.digest();
  return ped;
}

Pedigree read_pedigree(LineSource src, bool header) {
  return read_pedigree_lines(src, header);
}

}  // namespace gm
