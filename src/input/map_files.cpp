/*
 * Reads the map file, the base-population ID file and the user allele-frequency file line by line
 * through LineSource. Each reader parses the leading items of every non-blank line with
 * read_line_items and rejects a malformed line with a Malformed error that names the file, the
 * line and, when known, the marker. map_of_markers builds the map for a genotype source's marker
 * names, taking code and weight by name from a map that has already been read. Each reader runs
 * its loop inside allocate and copies the source's digest only after the whole file has been read.
 */
#include "input/map_files.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "input/line_items.hpp"
#include "support/error.hpp"
#include "support/line_source.hpp"
#include "support/quoted.hpp"

namespace gm {

namespace {

// The prefix comes from the source's current line number, so this must be called while the
// offending line is the current one; an empty name leaves out the marker part.
[[noreturn]] void reject(const LineSource& src, std::string_view name, const std::string& what) {
  throw Error(ErrorKind::Malformed, line_prefix(src.name(), src.line_number()) +
                                        (name.empty() ? "" : "marker " + escaped(name) + ": ") +
                                        what);
}

}  // namespace

MapTable read_map(const std::string& path, FileDigest* digest) {
  LineSource src(path);
  MapTable m;
  std::string_view line;
  std::string name;
  std::int32_t code = 1;
  double weight = 1.0;
  const ReadItem items[] = {ReadItem::text(name), ReadItem::i32(code), ReadItem::real(weight)};
  allocate("mkname", [&] {
    while (src.next(line)) {
      if (is_blank_line(line)) continue;
      // Reset before each line, because a Null or Skipped item leaves its target unchanged and
      // would otherwise carry the previous line's value.
      name.clear();
      code = 1;
      weight = 1.0;
      const LineItems got = read_line_items(line, items);
      if (got.state[0] != ItemState::Filled)
        reject(src, {}, "the line does not begin with a marker name");
      // A missing item would be taken from the next line and shift every later marker. An empty
      // code or weight (two commas in a row) keeps its default, 1 or 1.0.
      if (got.present() < 3) {
        reject(src, name,
               std::to_string(got.present()) +
                   " items found, 3 expected (marker name, map code, weight)");
      }
      // A Bad code makes the weight Skipped, so bad_token belongs to the code here; checking the
      // code first gives each case its own message.
      if (got.state[1] == ItemState::Bad)
        reject(src, name, "map code " + quoted(got.bad_token) + " is not an integer");
      if (got.state[2] == ItemState::Bad)
        reject(src, name, "weight " + quoted(got.bad_token) + " is not a number");
      // A magnitude beyond the range of a double reads as infinity, which would make every
      // standardised weight 0 or NaN.
      if (!std::isfinite(weight))
        reject(src, name, "weight " + quoted(got.text[2]) + " is not a finite number");
      m.mkname.push_back(name);
      m.mapcode.push_back(code);
      m.wt0.push_back(weight);
      // The marker's own line number, kept so the report can name a marker by it.
      m.line.push_back(static_cast<std::int32_t>(src.line_number()));
    }
  });
  // Reached only when no line was rejected, because reject throws; a failed read leaves *digest as
  // it was.
  if (digest != nullptr) *digest = src.digest();
  return m;
}

MapTable map_of_markers(const std::vector<std::string>& names, const MapTable* map,
                        const std::string& markers_file, const std::string& mapfile) {
  MapTable m;
  allocate("mkname", [&] {
    m.mkname = names;
    m.mapcode.assign(names.size(), 1);
    m.wt0.assign(names.size(), 1.0);
  });
  if (map == nullptr) return m;
  // Keys are views into map->mkname, so that table must not change during this call. emplace keeps
  // the first index of a repeated name, so a later line with the same name is ignored.
  std::unordered_map<std::string_view, std::size_t> line;  // first map line of each name
  line.reserve(map->mkname.size());
  for (std::size_t k = 0; k < map->mkname.size(); ++k) line.emplace(map->mkname[k], k);
  for (std::size_t j = 0; j < names.size(); ++j) {
    const auto it = line.find(names[j]);
    if (it == line.end()) {
      throw Error(ErrorKind::Inconsistent,
                  "line " + std::to_string(j + 1) + " of " + markers_file + ": marker " + names[j] +
                      " has no line in the map file " + mapfile + "; list every marker of " +
                      markers_file +
                      " there (map code 0 leaves one out), or give no map file to use them all");
    }
    // Index j follows names, so the result keeps the source's order and not the map file's order.
    m.mapcode[j] = map->mapcode[it->second];
    m.wt0[j] = map->wt0[it->second];
  }
  return m;
}

std::vector<std::int64_t> read_base_ids(const std::string& path, FileDigest* digest) {
  LineSource src(path);
  std::vector<std::int64_t> idbase;
  std::string_view line;
  std::int64_t id = 0;
  const ReadItem items[] = {ReadItem::i64(id)};
  allocate("idbase", [&] {
    while (src.next(line)) {
      if (is_blank_line(line)) continue;
      const LineItems got = read_line_items(line, items);
      // Bad is tested first so that a non-integer ID gets its own message; a Null first item falls
      // to the generic check below.
      if (got.state[0] == ItemState::Bad) {
        reject(src, {}, "animal ID " + quoted(got.bad_token) + " is not an integer");
      }
      if (got.state[0] != ItemState::Filled)
        reject(src, {}, "the line does not begin with an animal ID");
      idbase.push_back(id);
    }
  });
  if (digest != nullptr) *digest = src.digest();
  return idbase;
}

UserFreqs read_user_freqs(const std::string& path, FileDigest* digest) {
  LineSource src(path);
  UserFreqs u;
  std::string_view line;
  std::string name;
  double freq = 0.0;
  const ReadItem items[] = {ReadItem::text(name), ReadItem::real(freq)};
  allocate("mkbase", [&] {
    while (src.next(line)) {
      if (is_blank_line(line)) continue;
      const LineItems got = read_line_items(line, items);
      if (got.state[0] != ItemState::Filled)
        reject(src, {}, "the line does not begin with a marker name");
      // Only Filled goes on. reject never returns, so the cases need no break. The default case
      // covers a line that ends after the name.
      switch (got.state[1]) {
        case ItemState::Filled:
          break;
        case ItemState::Bad:
          reject(src, name, "allele frequency " + quoted(got.bad_token) + " is not a number");
        case ItemState::Null:
          reject(src, name, "the allele frequency is empty");
        default:
          reject(src, name,
                 "allele frequency missing; each line holds a marker name and a frequency");
      }
      u.mkbase.push_back(name);
      u.freqbase.push_back(freq);
    }
  });
  if (digest != nullptr) *digest = src.digest();
  return u;
}

}  // namespace gm
