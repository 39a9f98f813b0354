// Texts that name animals and markers in the simulated files.
#pragma once

#include <cstdint>
#include <string>

#include "options.hpp"

namespace gm::sim {

// Marker-file ID of pedigree animal `index` (0-based): the prefix and the 1-based number padded
// with zeros to a common width, e.g. "ANIM000123".
std::string marker_file_id(const Options& opt, std::int64_t index);

// New ID of pedigree animal `index`: consecutive integers from --first-id.
inline std::int64_t new_id(const Options& opt, std::int64_t index) {
  return opt.first_id + index;
}

// Name of marker `l` (0-based), e.g. "SNP00042".
std::string marker_name(const Options& opt, std::int64_t l);

// Text of skipped field k (0-based) of an animal of generation gen: a herd code, a birth year,
// then plain field labels. None holds a blank, comma, slash or quote.
std::string skip_field(std::int64_t index, std::int64_t gen, std::int64_t k);

}  // namespace gm::sim
