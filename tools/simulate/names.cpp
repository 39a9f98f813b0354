/*
 * Builds the zero-padded marker-file IDs and marker names, and the texts of the skipped fields.
 */
#include "names.hpp"

#include <algorithm>

namespace gm::sim {

namespace {

// Pads to the wider of min_width and the digits of upper: padded(42, 1500, 6) gives "000042". A
// number longer than width gets no padding, and the min keeps the subtraction from wrapping.
std::string padded(std::int64_t number, std::int64_t upper, std::size_t min_width) {
  const std::size_t width = std::max(min_width, std::to_string(upper).size());
  std::string digits = std::to_string(number);
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

}  // namespace

std::string marker_file_id(const Options& opt, std::int64_t index) {
  return opt.id_prefix + padded(index + 1, pedigree_size(opt), 6);
}

std::string marker_name(const Options& opt, std::int64_t l) {
  std::string name = "SNP";
  name += padded(l + 1, opt.markers, 5);
  return name;
}

// Field 0 is a herd code H1 to H12 taken from index % 12 + 1, field 1 the year 2000 + gen, and
// each later field "F" plus k + 1, e.g. k = 2 gives "F3".
std::string skip_field(std::int64_t index, std::int64_t gen, std::int64_t k) {
  if (k == 1) return std::to_string(2000 + gen);
  std::string s(1, k == 0 ? 'H' : 'F');
  s += std::to_string(k == 0 ? index % 12 + 1 : k + 1);
  return s;
}

}  // namespace gm::sim
