#pragma once
// Reading one used line of the marker file into its row of the genotype store. The readers of the
// delimited layout come in two forms that give the same row on every well-formed line: a fast one
// for the plain lines that make up gigabyte files, and the general free-format one, which every
// line the fast one declines goes through and which names the fault of a bad line.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/genotype_layout.hpp"

namespace gm {

// Where a line comes from, for messages.
struct LineContext {
  const std::string& file;
  long line;
  std::string_view animal;
};

// Fast delimited readers: false when the line holds anything beyond unquoted (or simply quoted)
// texts, plain numbers and single separators, or too few values; the row may then hold part of
// the line and must be read again by the general reader.
bool parse_delimited_fast(std::string_view line, const RowLayout& lay, std::int8_t* row);
bool parse_delimited_fast(std::string_view line, const RowLayout& lay, double* row);

// General delimited readers (free-format rules, this line only); a line that does not hold all
// its values as numbers of the right type is a Malformed error.
void parse_delimited_general(std::string_view line, const RowLayout& lay, const LineContext& at,
                             std::int8_t* row);
void parse_delimited_general(std::string_view line, const RowLayout& lay, const LineContext& at,
                             double* row);

// Fixed-width layout: the ID-field width of the first line (an error when no blank comes before its
// last non-blank character), and the one-character codes from position w + 1 of a line.
std::size_t fixed_id_width(std::string_view first_line, const LineContext& at);
void parse_fixed(std::string_view line, std::size_t w, const RowLayout& lay, const LineContext& at,
                 std::int8_t* row);

// Checks the raw values of a row and recodes them to copies of allele 2 (datatype 2: kMissingCode
// for a missing genotype; datatype 3: NaN); datatype 1 rows stay as read.
void recode_row(const RowLayout& lay, const LineContext& at, std::int8_t* row);
void recode_row(const RowLayout& lay, const LineContext& at, double* row);

// The number of map markers a row holds values for.
std::int64_t markers_of(const RowLayout& lay);

// "allele 2 of marker 7" (datatype 1) or "marker 7" for the value at 0-based position j of a row.
std::string value_name(const RowLayout& lay, std::int64_t j);

}  // namespace gm
