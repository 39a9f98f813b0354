#pragma once

#include <string>
#include <string_view>

namespace gm {

// text blank-padded on the right to width characters (labels of the console lines).
inline std::string padded(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

}  // namespace gm
