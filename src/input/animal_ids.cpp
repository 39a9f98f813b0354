#include "input/animal_ids.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "input/line_items.hpp"
#include "textio/error.hpp"
#include "textio/line_source.hpp"

namespace gm {

namespace {

// The ID file as read: one entry per line, in file order.
struct IdFile {
  std::vector<std::string> idoritemp;
  std::vector<std::int64_t> idnewtemp;
  std::vector<std::int64_t> idcodetemp;
};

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
      if (got.state[i] != ItemState::Filled) reject_id_line(src, id, got);
    }
    f.idoritemp.push_back(id);
    f.idnewtemp.push_back(idnew);
    f.idcodetemp.push_back(idcode);
  }
  return f;
}

// Marker-file ID -> first ID-file entry holding it: the result of a first-match scan in file
// order without its quadratic cost.
std::unordered_map<std::string_view, std::size_t> index_ids(const std::vector<std::string>& ids) {
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(ids.size());
  for (std::size_t j = 0; j < ids.size(); ++j) index.emplace(ids[j], j);
  return index;
}

struct MissingId {
  std::string id;
  long line = 0;
};

// Gives every animal of the source the new ID and use code of its ID-file entry. Returns the first
// ID that is not in the ID file, if any.
std::optional<MissingId> match_marker_ids(const SourceAnimals& animals, const IdFile& f,
                                          AnimalIds& a) {
  const auto index = index_ids(f.idoritemp);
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
      a.idnew.push_back(0);
      a.idcode.push_back(-9999);
      if (!missing) missing = MissingId{id, animals.line[k]};
    }
  }
  return missing;
}

}  // namespace

AnimalIds identify_animals(const std::string& idfile, GenotypeSource& source, Console& console) {
  LineSource idf(idfile);
  const IdFile f = allocate("idoritemp", [&] { return read_id_file(idf); });
  AnimalIds a;
  a.nanimals0temp = static_cast<std::int64_t>(f.idoritemp.size());
  SourceAnimals animals = allocate("idori", [&] { return source.read_animals(); });
  const auto missing = allocate("idori", [&] { return match_marker_ids(animals, f, a); });
  a.idori = std::move(animals.idori);
  a.nanimals0 = static_cast<std::int64_t>(a.idori.size());

  if (a.nanimals0 != a.nanimals0temp) {
    console.blank();
    console.line("number of animals in ID file differs from number of animals in maker file");
    console.line("Only the animals with code >=1 and appearing in marker file will be be used");
  }
  if (missing) {
    throw Error(ErrorKind::Inconsistent,
                "At least one ID in markerfile is not consistent with the ID in id file\nID " +
                    missing->id + " on line " + std::to_string(missing->line) + " of " +
                    source.name() +
                    " is not in " + idf.name() + "\nstop");
  }

  allocate("idused", [&] {
    for (std::size_t i = 0; i < a.idcode.size(); ++i) {
      if (a.idcode[i] >= 1) a.idused.push_back(a.idnew[i]);
    }
  });
  return a;
}

}  // namespace gm
