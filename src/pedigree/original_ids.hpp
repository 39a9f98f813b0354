#pragma once
// A pedigree file in the users' own IDs: animal, sire and dam as any text (the genotyped animals
// under their marker-file IDs, the others under IDs of their own), an unknown parent written as a
// code of the user's choice ("0", "NA", "."). The animals are numbered 1, 2, ... with parents
// before offspring, and the pedigree the rest of the run reads is that of the numbers; the map
// from original ID to number is kept for the ID map file and the lookups of genotyped animals.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pedigree/pedigree.hpp"
#include "support/content_hash.hpp"
#include "support/line_source.hpp"

namespace gm {

struct PedigreeIds {
  std::vector<std::string> original;  // original ID of number k + 1
  std::unordered_map<std::string, std::int64_t> number;

  // The number of an original ID; 0 when it is no animal of the pedigree.
  std::int64_t find(const std::string& id) const {
    const auto it = number.find(id);
    return it == number.end() ? 0 : it->second;
  }
};

// The columns of the pedigree file: animal, sire, dam; or those of a PLINK .fam: family ID,
// animal ID, father, mother (then sex and phenotype), the family ID passed over.
enum class PedigreeLayout { Plain, Fam };

struct NumberedPedigree {
  Pedigree pedigree;  // one line per animal, in number order: animal k + 1 on line k
  PedigreeIds ids;
};

// Reads and numbers the pedigree. Items are separated by blanks, tabs or commas; items after the
// third are ignored, blank lines passed over. A parent that has no line of its own is an animal
// with unknown parents, numbered before its offspring. Errors name the file, the line and the
// original IDs: a line of fewer than three items, an animal written as the unknown-parent code,
// an animal listed twice with other parents (the same line twice is a warning), and an animal that
// is its own ancestor (with the chain of parents that leads back to it).
NumberedPedigree read_numbered_pedigree(LineSource src, const std::string& unknown,
                                        PedigreeLayout layout = PedigreeLayout::Plain);
NumberedPedigree read_numbered_pedigree(const std::string& path, const std::string& unknown,
                                        FileDigest* digest = nullptr,
                                        PedigreeLayout layout = PedigreeLayout::Plain);

}  // namespace gm
