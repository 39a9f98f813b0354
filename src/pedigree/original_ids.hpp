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
  std::vector<std::string> original;  // original ID of number k + 1, as files name it
  // The number of each animal's key: its ID; in a .fam its family and animal IDs joined by a tab
  // (fam_key), and also its animal ID alone where no other family uses that ID (kAmbiguous where
  // one does).
  std::unordered_map<std::string, std::int64_t> number;

  static constexpr std::int64_t kAmbiguous = -1;

  // The number of a key; 0 when it is no animal of the pedigree, kAmbiguous for an animal ID that
  // families of a .fam share.
  std::int64_t find(const std::string& key) const {
    const auto it = number.find(key);
    return it == number.end() ? 0 : it->second;
  }
  // The original IDs of numbers, each 1 .. original.size().
  std::vector<std::string> originals_of(const std::vector<std::int64_t>& numbers) const {
    std::vector<std::string> out;
    out.reserve(numbers.size());
    for (const std::int64_t k : numbers) out.push_back(original[static_cast<std::size_t>(k - 1)]);
    return out;
  }
};

// The key of an animal of a .fam: PLINK's animals are pairs of family and animal ID.
inline std::string fam_key(std::string_view family, std::string_view iid) {
  std::string key(family);
  key += '\t';
  key += iid;
  return key;
}

// The columns of the pedigree file: animal, sire, dam; or those of a PLINK .fam: family ID,
// animal ID, father, mother (then sex and phenotype).
enum class PedigreeLayout { Plain, Fam };

// How a pedigree file in original IDs writes its lines.
struct PedigreeFormat {
  PedigreeLayout layout = PedigreeLayout::Plain;
  // The codes of an unknown parent; an empty field of a comma-separated line is one too.
  std::vector<std::string> unknown = {"0"};
  bool header = false;  // the first line names the columns and is passed over
};

struct NumberedPedigree {
  Pedigree pedigree;  // one line per animal, in number order: animal k + 1 on line k
  PedigreeIds ids;
};

// Reads and numbers the pedigree. Items are separated by blanks or tabs, or by commas (a line with
// a comma is split at each comma, so an empty field is an unknown parent); items after the third
// are ignored, blank lines passed over. A parent that has no line of its own is an animal with
// unknown parents, numbered before its offspring. In a .fam the family ID is part of every
// animal's identity and the parents are of the animal's family (PLINK's rule); where two families
// use one animal ID, every animal is named "FAMILY_ID" in the files. Errors name the file, the
// line and the original IDs: a line of fewer than three items, an animal written as an
// unknown-parent code, an animal listed twice with other parents (the same line twice is a
// warning), and an animal that is its own ancestor (with the chain of parents that leads back to
// it). Warnings: a sire that is also the dam, a parent without a line of its own that looks like
// an unknown-parent code, a first line that looks like a header.
NumberedPedigree read_numbered_pedigree(LineSource src, const PedigreeFormat& format);
NumberedPedigree read_numbered_pedigree(const std::string& path, const PedigreeFormat& format,
                                        FileDigest* digest = nullptr);

// The unknown-parent codes of "$UNKNOWN_PARENT": its items, separated by blanks or commas.
std::vector<std::string> unknown_codes(const std::string& setting);

}  // namespace gm
