// The general reader of delimited marker lines: the free-format rules on this line alone, so that a
// line with too few values is an error instead of taking values from the next animal's line.

#include <charconv>
#include <limits>

#include "input/genotype_parse.hpp"
#include "input/line_items.hpp"
#include "support/error.hpp"
#include "support/free_reader.hpp"

namespace gm {

namespace {

const char* values_word(const RowLayout& lay) {
  switch (lay.datatype) {
    case 1:
      return "allele codes";
    case 2:
      return "genotype codes";
    default:
      return "genotype values";
  }
}

[[noreturn]] void reject(const LineContext& at, const std::string& what) {
  throw Error(ErrorKind::Malformed, line_prefix(at.file, at.line, at.animal) + what);
}

[[noreturn]] void too_few(const LineContext& at, const RowLayout& lay, std::int64_t found) {
  reject(at,
         grouped(found) + " " + values_word(lay) + " found, " + grouped(lay.nvalues) + " expected");
}

[[noreturn]] void too_many(const LineContext& at, const RowLayout& lay, std::int64_t found) {
  reject(at, grouped(found) + " " + values_word(lay) + " found, " + grouped(lay.nvalues) +
                 " expected (the map file lists " + grouped(markers_of(lay)) + " markers)");
}

bool convert(std::string_view value, char quote, std::int8_t& out, std::string& why) {
  std::int64_t v = 0;
  if (!convert_value(value, quote, ReadItem::i64(v))) {
    why = quoted(value) + " is not an integer";
    return false;
  }
  if (v < std::numeric_limits<std::int8_t>::min() || v > std::numeric_limits<std::int8_t>::max()) {
    why = "code " + std::to_string(v) + " is outside -128..127";
    return false;
  }
  out = static_cast<std::int8_t>(v);
  return true;
}

bool convert(std::string_view value, char quote, double& out, std::string& why) {
  if (convert_value(value, quote, ReadItem::real(out))) return true;
  why = quoted(value) + " is not a number";
  return false;
}

template <class T>
void parse_general(std::string_view line, const RowLayout& lay, const LineContext& at, T* row) {
  LineScanner scan(line);
  std::string_view value;
  char quote = 0;
  // The ID and the skipped fields are texts: any value, or an empty one, will do.
  for (std::int32_t k = 0; k <= lay.nskip; ++k) {
    const LineScanner::Token token = scan.next(value, quote);
    if (token == LineScanner::Token::End || token == LineScanner::Token::Slash) too_few(at, lay, 0);
  }
  std::string why;
  for (std::int64_t j = 0; j < lay.nvalues; ++j) {
    switch (scan.next(value, quote)) {
      case LineScanner::Token::Value:
        if (!convert(value, quote, row[j], why)) reject(at, value_name(lay, j) + ": " + why);
        break;
      case LineScanner::Token::Null:
        reject(at, value_name(lay, j) + ": empty value");
      case LineScanner::Token::Slash:
      case LineScanner::Token::End:
        too_few(at, lay, j);
    }
  }
  // More values than the map file has markers: the line and the map file disagree, and no value
  // may be dropped without a word. A slash ends the line's values.
  std::int64_t found = lay.nvalues;
  for (;;) {
    const LineScanner::Token token = scan.next(value, quote);
    if (token == LineScanner::Token::End || token == LineScanner::Token::Slash) break;
    ++found;
  }
  if (found > lay.nvalues) too_many(at, lay, found);
}

}  // namespace

std::int64_t markers_of(const RowLayout& lay) {
  return lay.datatype == 1 ? lay.nvalues / 2 : lay.nvalues;
}

std::string value_name(const RowLayout& lay, std::int64_t j) {
  if (lay.datatype == 1) {
    return "allele " + std::to_string(j % 2 + 1) + " of marker " + grouped(j / 2 + 1);
  }
  return "marker " + grouped(j + 1);
}

void parse_delimited_general(std::string_view line, const RowLayout& lay, const LineContext& at,
                             std::int8_t* row) {
  parse_general(line, lay, at, row);
}

void parse_delimited_general(std::string_view line, const RowLayout& lay, const LineContext& at,
                             double* row) {
  parse_general(line, lay, at, row);
}

}  // namespace gm
