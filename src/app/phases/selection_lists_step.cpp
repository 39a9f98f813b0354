#include "app/phases/input_phase.hpp"
#include "input/selection_lists.hpp"

namespace gm {

namespace {

struct ListKeyword {
  const char* keyword;
  std::string Settings::*file;
  ListUse use;
};

constexpr ListKeyword kAnimalLists[] = {{"$KEEPFILE", &Settings::keepfile, ListUse::Keep},
                                        {"$REMOVEFILE", &Settings::removefile, ListUse::Remove}};
constexpr ListKeyword kMarkerLists[] = {{"$EXTRACTFILE", &Settings::extractfile, ListUse::Keep},
                                        {"$EXCLUDEFILE", &Settings::excludefile, ListUse::Remove}};

// One log line per list. Entries that match nothing are counted, not warned of: a list usually
// covers more than one batch of genotypes (a herd's animals, a chip's markers), as PLINK's lists
// do, so a warning would stop every such run under --strict.
void report(Console& console, const ListKeyword& k, const std::string& path, const ListEffect& e,
            const char* things, const char* entries) {
  console.line(std::string(k.keyword) + " " + path + ": " + things + " left out" +
               (k.use == ListUse::Keep ? " (not in the list)" : "") + ": " +
               std::to_string(e.removed) + "; " + entries + ": " + std::to_string(e.unmatched));
}

}  // namespace

void select_listed_animals(RunState& st, Console& console) {
  const bool families = !st.ids.family.empty();
  for (const ListKeyword& k : kAnimalLists) {
    const std::string& path = st.settings.*(k.file);
    if (path.empty()) continue;
    FileDigest read;
    const std::vector<ListedAnimal> list = read_animal_list(path, families, &read);
    st.inputs.push_back(std::move(read));
    report(console, k, path, apply_animal_list(list, k.use, st.ids), "animals",
           "IDs of the list that match no animal");
  }
}

void select_listed_markers(RunState& st, Console& console) {
  for (const ListKeyword& k : kMarkerLists) {
    const std::string& path = st.settings.*(k.file);
    if (path.empty()) continue;
    FileDigest read;
    const std::vector<std::string> list = read_marker_list(path, &read);
    st.inputs.push_back(std::move(read));
    report(console, k, path, apply_marker_list(list, k.use, st.map), "markers",
           "names of the list that match no marker");
  }
}

}  // namespace gm
