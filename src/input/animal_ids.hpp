#pragma once
// Animal identification: the ID file links each marker-file ID to a new ID (64-bit integer) and a
// use code; the used animals are the marker-file lines whose code is 1 or more, in line order.

#include <cstdint>
#include <string>
#include <vector>

#include "input/genotype_source.hpp"
#include "support/console.hpp"
#include "support/content_hash.hpp"

namespace gm {

struct AnimalIds {
  std::int64_t nanimals0temp = 0;    // lines of the ID file
  std::int64_t nanimals0 = 0;        // lines (animals) of the marker file
  std::vector<std::string> idori;    // marker-file ID of each marker-file line
  std::vector<std::string> family;   // family ID of each line (PLINK .fam); empty for text
  std::vector<long> line;            // line of the animals file holding each animal
  std::vector<std::int64_t> idnew;   // new ID of each marker-file line
  std::vector<std::int64_t> idcode;  // use code of each marker-file line
  std::vector<std::int64_t> idused;  // new IDs of the used lines, in line order
  std::int64_t nanimals() const { return static_cast<std::int64_t>(idused.size()); }
  bool used(std::int64_t line) const { return idcode[static_cast<std::size_t>(line)] >= 1; }
};

// Reads the ID file, then the animals of the genotype source, warns when their counts differ, and
// decides the used animals. A marker-file ID that is not in the ID file is an Inconsistent error
// whose message ends with the line "stop".
// digest, when given, gets the ID file's size and content hash.
AnimalIds identify_animals(const std::string& idfile, GenotypeSource& source, Console& console,
                           FileDigest* digest = nullptr);

// The used animals (idused) anew from the use codes, after a code has changed.
void decide_used_animals(AnimalIds& a);

// Without an ID file (data type 4): every animal of the source is used and its new ID is its
// position in the source, 1, 2, ...
AnimalIds all_animals(GenotypeSource& source);

}  // namespace gm
