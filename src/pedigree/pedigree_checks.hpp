#pragma once
// What a pedigree as users keep it can hold by mistake and still read: a sire that is also the
// dam, an unknown-parent code the run was not told of, a header line. Each is a warning (a selfed
// plant, a real parent named "0", an animal named "sire" are possible), named with the lines and
// the setting that would change the reading. Shared by the readers of both pedigree forms.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

// The line of an animal whose sire and dam are one animal, with that parent's ID as the file
// writes it.
struct SelfedLine {
  std::int64_t line = 0;
  std::string parent;
};

// One warning naming the first lines of lines (none when it is empty).
std::vector<std::string> selfing_warnings(const std::string& path,
                                          const std::vector<SelfedLine>& lines);

// A text that pedigrees commonly write for an unknown parent: 0, NA, ".", "-", "*", "-9", ...
bool looks_like_unknown_code(std::string_view id);

// A word that names a pedigree column in a header line ("animal", "sire", "dam", "id", ...), in
// any case and after a leading "#".
bool names_a_column(std::string_view item);

// The hint of an error on a pedigree's first line that may be a header.
std::string header_hint();

}  // namespace gm
