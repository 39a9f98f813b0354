#pragma once
// Keep and remove lists (PLINK's --keep, --remove, --extract and --exclude): files of animal IDs
// or marker names that leave animals or markers out as a use code of 0 or a map code of 0 does, so
// everything after them is unchanged.

#include <cstdint>
#include <string>
#include <vector>

#include "input/animal_ids.hpp"
#include "input/map_files.hpp"
#include "support/content_hash.hpp"

namespace gm {

// One animal of a list: its marker-file ID, and its family when the line gave two items (a PLINK
// keep file's FID and IID); an empty family matches every family.
struct ListedAnimal {
  std::string family;
  std::string id;
};

// Every non-blank line names one animal: "ID", or "FID IID" when the genotypes come with families
// (a .fam), so that PLINK's keep files serve as they are; further items are passed over.
std::vector<ListedAnimal> read_animal_list(const std::string& path, bool families,
                                           FileDigest* digest = nullptr);
// Every non-blank line names one marker by its first item, so that a map or frequency file
// serves as a list too.
std::vector<std::string> read_marker_list(const std::string& path, FileDigest* digest = nullptr);

enum class ListUse { Keep, Remove };

// What a list did: the animals or markers it left out of those still used, and the entries of the
// list that match no animal or marker of the input.
struct ListEffect {
  std::int64_t removed = 0;
  std::int64_t unmatched = 0;
};

// Keep: every used animal not in the list gets use code 0; Remove: every used animal in it. The
// used animals (idused) follow.
ListEffect apply_animal_list(const std::vector<ListedAnimal>& list, ListUse use, AnimalIds& ids);
// The same for the markers of the map, by map code.
ListEffect apply_marker_list(const std::vector<std::string>& list, ListUse use, MapTable& map);

}  // namespace gm
