#pragma once
// The ID fields of the element records of a matrix file, made once per file since every record
// repeats two of them: 22 columns each in free format, the decimal text elsewhere. Original IDs
// (names) stand in free format right-justified in one width for all, 22 columns or one more than
// the longest, so that the columns stay aligned and each field starts with a blank; elsewhere as
// they are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/free_format.hpp"

namespace gm {

struct IdFields {
  std::string text;                 // the fields one after the other
  std::vector<std::size_t> start;   // field i is text[start[i], start[i + 1])
  std::size_t width = kInt64Width;  // of every field in free format
  std::string_view operator[](std::int64_t i) const {
    const auto k = static_cast<std::size_t>(i);
    return std::string_view(text).substr(start[k], start[k + 1] - start[k]);
  }
};

// The fields of idnum, or of names when given.
IdFields id_fields(const std::vector<std::int64_t>& idnum, bool free_format,
                   const std::vector<std::string>* names);

}  // namespace gm
