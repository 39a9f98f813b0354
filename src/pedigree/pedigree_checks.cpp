/*
 * Builds the warning texts shared by both pedigree readers. selfing_warnings folds every selfed
 * line into one message, and the two word tests lowercase their input and look it up in a fixed
 * list, so any letter case matches.
 */
#include "pedigree/pedigree_checks.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "support/quoted.hpp"

namespace gm {

namespace {

// At most this many selfed lines are named; 8 lines list five and end "and 3 more".
constexpr std::size_t kShownLines = 5;

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> selfing_warnings(const std::string& path,
                                          const std::vector<SelfedLine>& lines) {
  // An empty list yields no warning at all, not an empty message.
  if (lines.empty()) return {};
  std::string where;
  for (std::size_t k = 0; k < std::min(kShownLines, lines.size()); ++k) {
    if (k > 0) where += ", ";
    where += std::to_string(lines[k].line) + " (" + quoted(lines[k].parent) + ")";
  }
  if (lines.size() > kShownLines) {
    where += " and " + std::to_string(lines.size() - kShownLines) + " more";
  }
  return {path + ": " + std::to_string(lines.size()) +
          (lines.size() == 1 ? " animal has" : " animals have") +
          " one animal as both sire and dam, on line" + (lines.size() == 1 ? " " : "s ") + where +
          ": each is taken as the offspring of self-fertilisation, with an inbreeding of 0.5 or "
          "more; right for selfed plants, a recording error in animals"};
}

bool looks_like_unknown_code(std::string_view id) {
  static constexpr std::array<std::string_view, 11> kCodes = {
      "0", "na", "n/a", ".", "-", "*", "-9", "?", "null", "none", "unknown"};
  const std::string l = lower(id);
  return std::find(kCodes.begin(), kCodes.end(), l) != kCodes.end();
}

bool names_a_column(std::string_view item) {
  static constexpr std::array<std::string_view, 24> kWords = {
      "animal", "animal_id", "animalid",  "id",     "iid",     "ind",     "indiv",   "individual",
      "calf",   "progeny",   "offspring", "sire",   "sire_id", "sireid",  "father",  "pat",
      "dam",    "dam_id",    "damid",     "mother", "mat",     "parent1", "parent2", "line"};
  // Only one leading '#' is dropped: "#Sire" matches "sire", but "##sire" does not.
  if (!item.empty() && item.front() == '#') item.remove_prefix(1);
  const std::string l = lower(item);
  return std::find(kWords.begin(), kWords.end(), l) != kWords.end();
}

std::string header_hint() {
  return "; if the first line names the columns, set \"$PEDIGREE_HEADER\" 1 to pass it over";
}

}  // namespace gm
