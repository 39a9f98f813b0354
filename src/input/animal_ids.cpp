/*
 * Reads the ID file into per-line vectors, indexes its animal IDs by their first entry, and gives
 * each animal of the genotype source that entry's new ID and use code. identify_animals keeps a
 * fixed order: the ID file is read and indexed, the source's animals are matched, used animals
 * repeated in the source are rejected, the source's vectors are moved into the result, and idused
 * is built last from the codes. all_animals skips the ID file and uses every animal.
 */
#include "input/animal_ids.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "input/line_items.hpp"
#include "support/error.hpp"
#include "support/line_source.hpp"

namespace gm {

namespace {

// The ID file as read: one entry per line, in file order.
struct IdFile {
  // The four vectors run in parallel: index j in each describes the same non-blank line of the ID
  // file.
  std::vector<std::string> idoritemp;
  std::vector<std::int64_t> idnewtemp;
  std::vector<std::int64_t> idcodetemp;
  std::vector<long> line;  // line of the ID file holding each entry
};

// Reports only the first item, in the order ID, new ID, use code, that is not Filled. The ID
// appears in the prefix only when it was read.
[[noreturn]] void reject_id_line(const LineSource& src, const std::string& id,
                                 const LineItems& got) {
  static constexpr const char* kNames[] = {"animal ID", "new ID", "use code"};
  std::string what;
  for (std::size_t i = 0; i < 3 && what.empty(); ++i) {
    switch (got.state[i]) {
      case ItemState::Filled:
        break;
      case ItemState::Bad:
        what = std::string(kNames[i]) + " " + quoted(got.bad_token) + " is not an integer";
        break;
      case ItemState::Null:
        what = std::string(kNames[i]) + " is empty";
        break;
      case ItemState::Skipped:  // only after a Bad item, which is reported first
      case ItemState::Absent:
        what = std::string(kNames[i]) + " missing; each line holds an animal ID, a new ID and " +
               "a use code";
        break;
    }
  }
  throw Error(ErrorKind::Malformed,
              line_prefix(src.name(), src.line_number(),
                          got.state[0] == ItemState::Filled ? id : std::string_view()) +
                  what);
}

// The three items are bound to id, idnew and idcode, so each line overwrites them. Blank lines are
// skipped but still counted by src, so the recorded line numbers match the file.
IdFile read_id_file(LineSource& src) {
  IdFile f;
  std::string_view line;
  std::string id;
  std::int64_t idnew = 0;
  std::int64_t idcode = 0;
  const ReadItem items[] = {ReadItem::text(id), ReadItem::i64(idnew), ReadItem::i64(idcode)};
  while (src.next(line)) {
    if (is_blank_line(line)) continue;
    const LineItems got = read_line_items(line, items);
    for (std::size_t i = 0; i < 3; ++i) {
      // Any item that is not Filled throws here. Every stored entry therefore has all three
      // values.
      if (got.state[i] != ItemState::Filled) reject_id_line(src, id, got);
    }
    f.idoritemp.push_back(id);
    f.idnewtemp.push_back(idnew);
    f.idcodetemp.push_back(idcode);
    f.line.push_back(src.line_number());
  }
  return f;
}

// Marker-file ID -> first ID-file entry holding it: the result of a first-match scan in file
// order without its quadratic cost. A repeated ID keeps its first entry, with a warning.
std::unordered_map<std::string_view, std::size_t> index_ids(const IdFile& f,
                                                            const std::string& name,
                                                            Console& console) {
  // Only the first five repeats get a line each, and the rest share one summary. For example, 8
  // repeats give 5 warnings and then "3 more repeated animal IDs".
  constexpr int kMaxWarnings = 5;
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(f.idoritemp.size());
  std::int64_t repeats = 0;
  for (std::size_t j = 0; j < f.idoritemp.size(); ++j) {
    // emplace never replaces an existing key, so the first entry wins. The keys are views into
    // f.idoritemp, so f must outlive the returned map.
    const auto [it, added] = index.emplace(f.idoritemp[j], j);
    if (added) continue;
    if (++repeats <= kMaxWarnings) {
      console.warning("line " + std::to_string(f.line[j]) + " of " + name + ": animal ID " +
                      quoted(f.idoritemp[j]) + " repeats line " +
                      std::to_string(f.line[it->second]) + "; the first line is used");
    }
  }
  if (repeats > kMaxWarnings) {
    console.warning(name + ": " + std::to_string(repeats - kMaxWarnings) +
                    " more repeated animal IDs; the first line of each is used");
  }
  return index;
}

struct MissingId {
  std::string id;
  long line = 0;
};

// Gives every animal of the source the new ID and use code of its ID-file entry. Returns the first
// ID that is not in the ID file, if any.
std::optional<MissingId> match_marker_ids(
    const SourceAnimals& animals, const IdFile& f,
    const std::unordered_map<std::string_view, std::size_t>& index, AnimalIds& a) {
  std::optional<MissingId> missing;
  a.idnew.reserve(animals.idori.size());
  a.idcode.reserve(animals.idori.size());
  for (std::size_t k = 0; k < animals.idori.size(); ++k) {
    const std::string& id = animals.idori[k];
    const auto it = index.find(id);
    if (it != index.end()) {
      a.idnew.push_back(f.idnewtemp[it->second]);
      a.idcode.push_back(f.idcodetemp[it->second]);
    } else {
      // An animal missing from the ID file still gets an entry, new ID 0 and code -9999. This
      // keeps a.idnew and a.idcode one per source line and keeps the animal out of the used set.
      a.idnew.push_back(0);
      a.idcode.push_back(-9999);
      // Only the first missing ID is kept for the error message. Later ones are matched but not
      // reported.
      if (!missing) missing = MissingId{id, animals.line[k]};
    }
  }
  return missing;
}

// A used animal on two lines of the genotype source would give G two rows with one ID, which
// every program that reads G misreads.
void reject_repeated_animals(const SourceAnimals& animals, const AnimalIds& a,
                             const std::string& name) {
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(animals.idori.size());
  for (std::size_t k = 0; k < animals.idori.size(); ++k) {
    // Only used animals are checked, so an ID repeated on unused lines passes. The key is the
    // animal ID alone, without the family.
    if (a.idcode[k] < 1) continue;
    const auto [it, added] = first.emplace(animals.idori[k], k);
    if (!added) {
      throw Error(ErrorKind::Inconsistent, "line " + std::to_string(animals.line[k]) + " of " +
                                               name + ": animal " + quoted(animals.idori[k]) +
                                               " is also on line " +
                                               std::to_string(animals.line[it->second]) +
                                               "; each genotyped animal must have one line");
    }
  }
}

}  // namespace

AnimalIds identify_animals(const std::string& idfile, GenotypeSource& source, Console& console,
                           FileDigest* digest) {
  LineSource idf(idfile);
  const IdFile f = allocate("idoritemp", [&] { return read_id_file(idf); });
  if (digest != nullptr) *digest = idf.digest();
  AnimalIds a;
  // This counts ID-file entries, repeated IDs included, so it can differ from the animal count
  // even when every ID matches.
  a.nanimals0temp = static_cast<std::int64_t>(f.idoritemp.size());
  const auto index = index_ids(f, idf.name(), console);
  SourceAnimals animals = allocate("idori", [&] { return source.read_animals(); });
  const auto missing = allocate("idori", [&] { return match_marker_ids(animals, f, index, a); });
  // Must run after matching, because it reads a.idcode. It must also run before the moves below
  // empty animals.idori.
  reject_repeated_animals(animals, a, source.animals_file());
  a.idori = std::move(animals.idori);
  a.family = std::move(animals.family);
  a.line = std::move(animals.line);
  a.nanimals0 = static_cast<std::int64_t>(a.idori.size());

  // The count mismatch only warns. It is printed before any missing-ID error below.
  if (a.nanimals0 != a.nanimals0temp) {
    console.blank();
    console.line("number of animals in ID file differs from number of animals in maker file");
    console.line("Only the animals with code >=1 and appearing in marker file will be be used");
  }
  // The error is thrown only after a has been filled, so the warning above is always printed
  // first.
  if (missing) {
    throw Error(ErrorKind::Inconsistent,
                "At least one ID in markerfile is not consistent with the ID in id file\nID " +
                    escaped(missing->id) + " on line " + std::to_string(missing->line) + " of " +
                    source.animals_file() + " is not in " + idf.name() + "\nstop");
  }

  decide_used_animals(a);
  return a;
}

void decide_used_animals(AnimalIds& a) {
  allocate("idused", [&] {
    // Clearing first lets this run again after codes change. idused follows line order and holds
    // new IDs, not line indices.
    a.idused.clear();
    for (std::size_t i = 0; i < a.idcode.size(); ++i) {
      if (a.idcode[i] >= 1) a.idused.push_back(a.idnew[i]);
    }
  });
}

AnimalIds all_animals(GenotypeSource& source) {
  AnimalIds a;
  SourceAnimals animals = allocate("idori", [&] { return source.read_animals(); });
  a.idori = std::move(animals.idori);
  a.family = std::move(animals.family);
  a.line = std::move(animals.line);
  a.nanimals0 = static_cast<std::int64_t>(a.idori.size());
  a.nanimals0temp = a.nanimals0;
  allocate("idnew", [&] {
    a.idnew.resize(a.idori.size());
    // Positions are 1-based. Every code is 1, so idused is a full copy of idnew.
    for (std::size_t k = 0; k < a.idnew.size(); ++k) a.idnew[k] = static_cast<std::int64_t>(k + 1);
    a.idcode.assign(a.idori.size(), 1);
    a.idused = a.idnew;
  });
  return a;
}

}  // namespace gm
