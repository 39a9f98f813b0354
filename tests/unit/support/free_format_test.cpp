#include "support/free_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "format_tables.hpp"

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
