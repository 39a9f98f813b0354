/*
 * Reads keep and remove lists and applies them by setting animal use codes or marker map codes to
 * 0. Both readers share read_list, which takes the first two text items of each non-blank line and
 * passes them to a callback together with whether the second item was filled. apply_animal_list
 * matches each entry against every marker-file line with its ID, sets to 0 the use codes of used
 * animals on the wrong side of the list, and then recomputes the used animals. apply_marker_list
 * does the same for map codes by name.
 */
#include "input/selection_lists.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "input/line_items.hpp"
#include "support/error.hpp"
#include "support/line_source.hpp"

namespace gm {

namespace {

// The first two items of every non-blank line, by the free-format rules; f(line items, count).
template <class F>
void read_list(const std::string& path, FileDigest* digest, const char* what, F&& take) {
  LineSource src(path);
  std::string_view line;
  std::string first, second;
  const ReadItem items[] = {ReadItem::text(first), ReadItem::text(second)};
  allocate(what, [&] {
    while (src.next(line)) {
      if (is_blank_line(line)) continue;
      // Cleared per line because a Null or absent item leaves the previous line's text in place.
      first.clear();
      second.clear();
      const LineItems got = read_line_items(line, items);
      if (got.state[0] != ItemState::Filled) {
        throw Error(ErrorKind::Malformed, line_prefix(src.name(), src.line_number()) +
                                              "the line does not begin with " + what);
      }
      // Only a Filled second item counts as given; a Null one is treated as if it were missing.
      take(first, second, got.state[1] == ItemState::Filled);
    }
  });
  if (digest != nullptr) *digest = src.digest();
}

}  // namespace

std::vector<ListedAnimal> read_animal_list(const std::string& path, bool families,
                                           FileDigest* digest) {
  std::vector<ListedAnimal> list;
  read_list(path, digest, "an animal ID",
            [&](const std::string& first, const std::string& second, bool two) {
              // Without families, or with a one-item line, the first item is the ID and the family
              // stays empty, which matches every family.
              if (families && two) {
                list.push_back({first, second});
              } else {
                list.push_back({{}, first});
              }
            });
  return list;
}

std::vector<std::string> read_marker_list(const std::string& path, FileDigest* digest) {
  std::vector<std::string> list;
  read_list(path, digest, "a marker name",
            [&](const std::string& first, const std::string&, bool) { list.push_back(first); });
  return list;
}

ListEffect apply_animal_list(const std::vector<ListedAnimal>& list, ListUse use, AnimalIds& ids) {
  // The marker-file lines of each ID: an ID may stand in several families of a .fam.
  std::unordered_map<std::string_view, std::vector<std::size_t>> lines;
  lines.reserve(ids.idori.size());
  // Keys are views into ids.idori, which this function does not resize, so they stay valid
  // throughout; a repeated ID collects all its line indices.
  for (std::size_t k = 0; k < ids.idori.size(); ++k) lines[ids.idori[k]].push_back(k);
  ListEffect e;
  std::vector<std::uint8_t> listed(ids.idori.size(), 0);
  for (const ListedAnimal& a : list) {
    bool found = false;
    if (const auto it = lines.find(a.id); it != lines.end()) {
      for (const std::size_t k : it->second) {
        // An entry with a family matches only lines of that family. When ids.family is empty, such
        // an entry matches nothing and counts as unmatched.
        if (a.family.empty() || (!ids.family.empty() && a.family == ids.family[k]))
          listed[k] = found = true;
      }
    }
    e.unmatched += !found;
  }
  // Only a used animal counts: a use code below 1 leaves an animal out already.
  for (std::size_t k = 0; k < ids.idcode.size(); ++k) {
    // Skips animals that are already out, and those whose listed state agrees with the use: Keep
    // leaves listed animals alone, and Remove leaves unlisted ones alone.
    if (ids.idcode[k] < 1 || (listed[k] == 1) == (use == ListUse::Keep)) continue;
    ids.idcode[k] = 0;
    ++e.removed;
  }
  // Called after the use codes change, so the used animals are derived from the updated codes.
  decide_used_animals(ids);
  return e;
}

ListEffect apply_marker_list(const std::vector<std::string>& list, ListUse use, MapTable& map) {
  const std::unordered_set<std::string_view> names(list.begin(), list.end());
  ListEffect e;
  for (std::size_t l = 0; l < map.mkname.size(); ++l) {
    const bool listed = names.contains(map.mkname[l]);
    // The same rule as for animals: markers already at map code 0 are neither changed nor counted
    // as removed.
    if (map.mapcode[l] == 0 || listed == (use == ListUse::Keep)) continue;
    map.mapcode[l] = 0;
    ++e.removed;
  }
  const std::unordered_set<std::string_view> markers(map.mkname.begin(), map.mkname.end());
  // Each list entry is checked on its own, so a name that appears twice in the list and is missing
  // from the map counts twice.
  for (const std::string& n : list) e.unmatched += !markers.contains(n);
  return e;
}

}  // namespace gm
