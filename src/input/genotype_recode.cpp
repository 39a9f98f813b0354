// Checks of the raw genotype values and their recoding to copies of allele 2. Whether a value is
// missing is decided on the value as read, so a missing code that equals a recoded value (raw 0
// with a1a1code 1 and missing code 0) still means missing.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "input/genotype_parse.hpp"
#include "input/genotype_store.hpp"
#include "input/line_items.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// Allowed distance of a datatype 3 value outside a1a1code .. a1a1code + 2.
constexpr double kRangeTolerance = 1e-6;

std::string shortest(double x) {
  char buf[32];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}

std::string expected_codes(const RowLayout& lay) {
  const std::int64_t a1 = lay.a1a1code;
  return "expected " + std::to_string(a1) + ", " + std::to_string(a1 + 1) + ", " +
         std::to_string(a1 + 2) + " or the missing code " + std::to_string(lay.misscodei);
}

}  // namespace

void recode_row(const RowLayout& lay, const LineContext& at, std::int8_t* row) {
  if (lay.datatype != 2) return;
  // A line of valid codes, the common case, in two branch-free vector passes; a
  // line with a code out of range goes through the loop below, which names the first one.
  // (No code of one byte is 0 to 2 copies above an a1a1code beyond +-1000, so clamping it keeps the
  // test exact and the difference in int.)
  const int miss = lay.misscodei, a1 = std::clamp(lay.a1a1code, -1000, 1000);
  int valid = 1;
#pragma omp simd reduction(& : valid)
  for (std::int64_t j = 0; j < lay.nvalues; ++j) {
    const int v = row[j];
    valid &= static_cast<int>(v == miss || static_cast<unsigned>(v - a1) <= 2u);
  }
  if (valid != 0) {
#pragma omp simd
    for (std::int64_t j = 0; j < lay.nvalues; ++j) {
      const int v = row[j];
      row[j] = static_cast<std::int8_t>(v == miss ? GenotypeStore::kMissingCode : v - a1);
    }
    return;
  }
  for (std::int64_t j = 0; j < lay.nvalues; ++j) {
    const int v = row[j];
    if (v == lay.misscodei) {
      row[j] = GenotypeStore::kMissingCode;
      continue;
    }
    const std::int64_t copies = std::int64_t{v} - lay.a1a1code;
    if (copies < 0 || copies > 2) {
      throw Error(ErrorKind::Malformed, line_prefix(at.file, at.line, at.animal) +
                                            value_name(lay, j) + ": genotype code " +
                                            std::to_string(v) + " found, " + expected_codes(lay));
    }
    row[j] = static_cast<std::int8_t>(copies);
  }
}

void recode_row(const RowLayout& lay, const LineContext& at, double* row) {
  for (std::int64_t j = 0; j < lay.nvalues; ++j) {
    const double x = row[j];
    if (x == lay.misscoder) {
      row[j] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    const double copies = x - lay.a1a1code;
    if (!(copies >= -kRangeTolerance && copies <= 2.0 + kRangeTolerance)) {
      throw Error(ErrorKind::Malformed, line_prefix(at.file, at.line, at.animal) +
                                            value_name(lay, j) + ": genotype value " + shortest(x) +
                                            " is outside " + std::to_string(lay.a1a1code) + " .. " +
                                            std::to_string(std::int64_t{lay.a1a1code} + 2) +
                                            " and is not the missing code " +
                                            shortest(lay.misscoder));
    }
    row[j] = copies;
  }
}

}  // namespace gm
