#pragma once
// How many times a text holds a piece, overlapping ones counted.

#include <cstddef>
#include <string>

namespace gm {

inline std::size_t occurrences(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace gm
