// The fixed-width layout: an ID field whose width the first line gives, then one character per
// code with no separators.

#include "input/genotype_parse.hpp"
#include "input/line_items.hpp"
#include "support/error.hpp"

namespace gm {

// The width is the index just after the last space before the line's last non-space character, so
// trailing spaces do not count: for "A12 0120  " the last non-space is at index 7 and the space
// before it is at 3, so the codes start at index 4.
std::size_t fixed_id_width(std::string_view first_line, const LineContext& at) {
  const std::size_t last = first_line.find_last_not_of(' ');
  // Only a space marks the end of the ID field; a tab does not.
  const std::size_t blank =
      last == std::string_view::npos ? std::string_view::npos : first_line.rfind(' ', last);
  // Also reached on an empty or all-space line, where last is npos, and on a line whose only
  // spaces are trailing ones.
  if (blank == std::string_view::npos) {
    throw Error(ErrorKind::Malformed,
                line_prefix(at.file, at.line, at.animal) +
                    "no blank between the animal ID and the genotype codes; the fixed-width layout "
                    "($DELIMITER 0) needs an ID field followed by a blank");
  }
  return blank + 1;
}

void parse_fixed(std::string_view line, std::size_t w, const RowLayout& lay, const LineContext& at,
                 std::int8_t* row) {
  const auto n = static_cast<std::size_t>(lay.nvalues);
  // The line is too short to hold every code; found counts the characters past the ID field, or 0
  // when the line ends inside it.
  if (line.size() < w + n) {
    const auto found = static_cast<std::int64_t>(line.size() > w ? line.size() - w : 0);
    throw Error(ErrorKind::Malformed,
                line_prefix(at.file, at.line, at.animal) + grouped(found) +
                    (lay.datatype == 1 ? " allele codes" : " genotype codes") + " found, " +
                    grouped(lay.nvalues) + " expected");
  }
  const std::size_t last = line.find_last_not_of(' ');
  // Trailing spaces after the codes are allowed, but any other character there, a tab included, is
  // an error naming its column.
  if (last != std::string_view::npos && last >= w + n) {
    throw Error(ErrorKind::Malformed,
                line_prefix(at.file, at.line, at.animal) + "character " +
                    quoted(line.substr(last, 1)) + " in column " + std::to_string(last + 1) +
                    " lies after the last of the " + grouped(markers_of(lay)) +
                    " markers of the map file (columns " + std::to_string(w + 1) + " to " +
                    std::to_string(w + n) + " hold the codes)");
  }
  const char* codes = line.data() + w;
  // Each code is one character read as its digit value 0..9, with no recoding here; a tab or any
  // non-digit other than a space is an error.
  for (std::size_t j = 0; j < n; ++j) {
    const char c = codes[j];
    if (c >= '0' && c <= '9') {
      row[j] = static_cast<std::int8_t>(c - '0');
    } else if (c == ' ') {
      row[j] = 0;  // a blank code position reads as 0
    } else {
      throw Error(ErrorKind::Malformed, line_prefix(at.file, at.line, at.animal) +
                                            value_name(lay, static_cast<std::int64_t>(j)) +
                                            ": character '" + std::string(1, c) + "' in column " +
                                            std::to_string(w + j + 1) + " is not a digit");
    }
  }
}

}  // namespace gm
