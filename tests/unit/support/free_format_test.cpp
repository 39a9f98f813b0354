#include "support/free_format.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>

#include "format_tables.hpp"
#include "support/number_layout.hpp"

namespace gm {
namespace {

// Every value of the gfortran table for 1PG24.15E3, the free-format double layout. Exact zero is
// the one deliberate difference: gfortran writes "   0.00000000000000     " (fixed form with 14
// decimals), the program writes the exponent form of zero everywhere.
TEST(FreeFormatReal, MatchesGfortranTable) {
  int compared = 0;
  for (const auto& row : testing::read_format_table("1pg24.15e3.txt")) {
    if (row.x == 0.0) continue;
    EXPECT_EQ(format_real(row.x), row.field) << "bits " << row.hex;
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

TEST(FreeFormatReal, ZeroOfEitherSignIsExponentForm) {
  EXPECT_EQ(format_real(0.0), "  0.000000000000000E+000");
  EXPECT_EQ(format_real(-0.0), "  0.000000000000000E+000");
}

TEST(FreeFormatReal, DocumentedExamples) {
  EXPECT_EQ(format_real(0.5), "  0.500000000000000     ");
  EXPECT_EQ(format_real(1.25), "   1.25000000000000     ");
  EXPECT_EQ(format_real(0.05), "  5.000000000000000E-002");
  EXPECT_EQ(format_real(0.001), "  1.000000000000000E-003");
}

// The limits of the fixed form are evaluated in double precision, as the Fortran runtime does:
// 0.9999999999999995 (the double 0.99999999999999944...) lies below 1 - 0.5e-15 but not below the
// double that limit rounds to, so it is written with 14 decimals and rounds up.
TEST(FreeFormatReal, LimitsAreThoseOfTheFortranRuntime) {
  EXPECT_EQ(format_real(0.9999999999999995), "   1.00000000000000     ");
  EXPECT_EQ(format_real(-0.9999999999999995), "  -1.00000000000000     ");
  EXPECT_EQ(format_real(0.9999999999999993), "  0.999999999999999     ");
}

TEST(FreeFormatReal, PutWritesExactlyItsWidth) {
  char buf[kRealWidth + 1];
  buf[kRealWidth] = '#';
  EXPECT_EQ(put_real(buf, -1.7e308), buf + kRealWidth);
  EXPECT_EQ(buf[kRealWidth], '#');
}

// The digits formed from an exact scaled integer must be those std::to_chars gives from the exact
// binary value, for every count of digits and decimals the writers use: random magnitudes, the
// values that lie exactly halfway between two results (j 2^-t), and the doubles next to powers of
// ten, where the first guess of the decimal exponent is one off.
TEST(FastDigits, SameAsTheGeneralPath) {
  std::vector<double> values{
      0.9999999999999995,    0.5, 2.5, 1e15, 1.2345678901234568e17, 5e-324, 2.2250738585072014e-308,
      1.7976931348623157e308};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const double mantissa = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
    values.push_back(std::ldexp(mantissa, static_cast<int>(random() % 140) - 90));
  }
  for (int t = 0; t < 70; t += 3) {
    for (long j = 1; j < 3000; j += 1 + j / 20)
      values.push_back(std::ldexp(static_cast<double>(j), -t));
  }
  for (int e = -25; e < 25; ++e) {
    for (int j = -20; j <= 20; ++j) values.push_back(std::pow(10.0, e) * (1 + j * 0x1p-52));
  }
  int wrong = 0;
  for (const double m : values) {
    for (const int n : {1, 6, 15, 16, 17, 19}) {
      detail::Digits fast, general;
      detail::round_digits(m, n, fast);
      detail::round_digits_by_chars(m, n, general);
      const bool same =
          fast.count == general.count && fast.exp10 == general.exp10 &&
          std::string(fast.digits, fast.count) == std::string(general.digits, general.count);
      if (!same && ++wrong <= 5) ADD_FAILURE() << "digits of " << m << ", n = " << n;
    }
    for (const int decimals : {0, 3, 14, 15, 16, 19}) {
      char fast[64], general[64];
      const int nf = detail::fixed_text(m, decimals, fast, 48);
      const auto res = std::to_chars(general, general + 47, m, std::chars_format::fixed, decimals);
      std::string expected = res.ec == std::errc() ? std::string(general, res.ptr) : "";
      if (!expected.empty() && decimals == 0) expected += '.';
      if (std::string(fast, nf) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "fixed text of " << m << " with " << decimals << " decimals";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FreeFormatInteger, RightAlignedInTheirWidths) {
  EXPECT_EQ(format_int32(0), "           0");
  EXPECT_EQ(format_int32(-17), "         -17");
  EXPECT_EQ(format_int32(std::numeric_limits<std::int32_t>::min()), " -2147483648");
  EXPECT_EQ(format_int32(std::numeric_limits<std::int32_t>::max()), "  2147483647");
  EXPECT_EQ(format_int64(1001), "                  1001");
  EXPECT_EQ(format_int64(std::numeric_limits<std::int64_t>::min()), "  -9223372036854775808");
  EXPECT_EQ(format_int64(std::numeric_limits<std::int64_t>::max()), "   9223372036854775807");
}

TEST(Record, ConsoleLineNeverBreaks) {
  Record r;
  r.text("Number of animals   ").i32(12).i64(-5);
  for (int k = 0; k < 6; ++k) r.real(k + 0.5);
  EXPECT_EQ(r.str().find('\n'), std::string::npos);
  EXPECT_EQ(r.str().size(), 1u + 20 + 12 + 22 + 6 * 24);
  EXPECT_EQ(r.str().substr(0, 21), " Number of animals   ");
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An identifier and v doubles: identifier and two values on the first line (71 columns), then
// three values per line (73 columns), each line starting with one blank.
TEST(Record, FileRecordBreaksBeforeColumn80) {
  for (int v : {1, 2, 3, 5, 8}) {
    SCOPED_TRACE("values: " + std::to_string(v));
    Record r(kFileLineLimit);
    r.i64(-42);
    std::string items = format_int64(-42);
    for (int k = 0; k < v; ++k) {
      r.real(k * 0.25 - 0.5);
      items += format_real(k * 0.25 - 0.5);
    }
    const auto lines = split_lines(r.str());
    const std::size_t expected_lines = v <= 2 ? 1 : 1 + (v - 2 + 2) / 3;  // 1 + ceil((v - 2) / 3)
    ASSERT_EQ(lines.size(), expected_lines);
    std::string joined;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      ASSERT_EQ(lines[k][0], ' ');
      const int line = static_cast<int>(k);
      const int values_here = line == 0 ? std::min(v, 2) : std::min(3, v - 2 - 3 * (line - 1));
      EXPECT_EQ(lines[k].size(),
                static_cast<std::size_t>(1 + (line == 0 ? 22 : 0) + 24 * values_here));
      joined += lines[k].substr(1);
    }
    EXPECT_EQ(joined, items);
    EXPECT_NE(r.str().back(), '\n');
  }
}

// The appender writes the same text as Record plus the closing newline, and each record starts
// its line count afresh.
TEST(RecordAppender, SameLayoutAsRecord) {
  std::string out;
  RecordAppender a(out);
  a.begin();
  a.i32(0);
  a.i32(0);
  a.real(-12.75);
  a.end();
  std::string expected = Record(kFileLineLimit).i32(0).i32(0).real(-12.75).str() + "\n";
  for (int n : {1, 4, 8}) {
    a.begin();
    a.i64(n);
    Record r(kFileLineLimit);
    r.i64(n);
    for (int k = 0; k < n; ++k) {
      a.real(1.0 / (k + 3));
      r.real(1.0 / (k + 3));
    }
    a.end();
    expected += r.str() + "\n";
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace gm
