/*
 * Builds a matrix file's ID fields once, as one string plus start offsets: names padded to one
 * width in free format, else the integer IDs as free-format or plain decimal text.
 */
#include "output/id_fields.hpp"

#include <algorithm>

#include "output/value_text.hpp"

namespace gm {

IdFields id_fields(const std::vector<std::int64_t>& idnum, bool free_format,
                   const std::vector<std::string>* names) {
  IdFields ids;
  ids.start.push_back(0);
  if (names != nullptr) {
    // The width starts at kInt64Width and only grows, to one more than the longest name, so every
    // padded name keeps a leading blank.
    for (const std::string& name : *names) ids.width = std::max(ids.width, name.size() + 1);
    for (const std::string& name : *names) {
      if (free_format) ids.text.append(ids.width - name.size(), ' ');
      ids.text += name;
      ids.start.push_back(ids.text.size());
    }
    return ids;
  }
  for (const std::int64_t id : idnum) {
    if (free_format) {
      ids.text += format_int64(id);
    } else {
      append_decimal(ids.text, id);
    }
    ids.start.push_back(ids.text.size());
  }
  return ids;
}

}  // namespace gm
