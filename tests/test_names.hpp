#pragma once
// Readable names for the cases of parameterised suites, so that ctest lists them by what they test
// and `ctest -R` can pick one: the case index, then the letters and digits of a text of the case.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace gm::testing_support {

inline std::string case_name(std::size_t index, std::string_view text) {
  constexpr std::size_t kMaxLength = 48;
  std::string name = std::to_string(index) + "_";
  for (const char c : text) {
    if (name.size() >= kMaxLength) break;
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  if (name.back() == '_') name.pop_back();
  return name;
}

// A name generator taking the text from a member of the case.
template <auto Member>
struct NameBy {
  template <class Info>
  std::string operator()(const Info& info) const {
    return case_name(info.index, std::string_view(info.param.*Member));
  }
};

}  // namespace gm::testing_support
