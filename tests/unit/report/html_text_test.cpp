// The numbers of the report as a reader takes them in: a few significant digits, powers of ten
// for the very small and large, p-values as powers of ten and, where they underflow, from their
// log10. The log keeps its own layout (support/free_format).

#include "report/html_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ReportNumber, SixSignificantDigitsWithoutTrailingZeros) {
  EXPECT_EQ(report_number(0.9), "0.9");
  EXPECT_EQ(report_number(0.900000000000000), "0.9");
  EXPECT_EQ(report_number(4.0), "4");
  EXPECT_EQ(report_number(0.0), "0");
  EXPECT_EQ(report_number(-0.01), "-0.01");
  EXPECT_EQ(report_number(0.721846418484307), "0.721846");
  EXPECT_EQ(report_number(60.0 / 290.0), "0.206897");
  EXPECT_EQ(report_number(123456.7), "123457");
  EXPECT_EQ(report_number(9.9999996), "10");
  // $MINMAF as it is kept, a float's value: 0.001, not 1.000000047497451E-003.
  EXPECT_EQ(report_number(static_cast<double>(0.001f)), "0.001");
  EXPECT_EQ(report_number(0.000123456789), "0.000123457");
  // Below 1e-4 and from 1e6 on: a power of ten.
  EXPECT_EQ(report_number(1.5e-5), "1.5×10⁻⁵");
  EXPECT_EQ(report_number(-2.25e-7), "-2.25×10⁻⁷");
  EXPECT_EQ(report_number(1e-5), "10⁻⁵");
  EXPECT_EQ(report_number(-1e-8), "-10⁻⁸");
  EXPECT_EQ(report_number(1234567.0), "1.23457×10⁶");
  EXPECT_EQ(report_number(0.0000999999996), "0.0001");
  EXPECT_EQ(report_number(kNaN), "not computed");
  EXPECT_EQ(report_number(std::numeric_limits<double>::infinity()), "infinite");
}

TEST(ReportNumber, PValuesAsPowersOfTen) {
  EXPECT_EQ(p_value_text(0.5), "0.5");
  EXPECT_EQ(p_value_text(1.0), "1");
  EXPECT_EQ(p_value_text(0.0123456), "0.0123");
  EXPECT_EQ(p_value_text(0.001), "0.001");
  EXPECT_EQ(p_value_text(0.00099996), "0.001");
  EXPECT_EQ(p_value_text(1e-6), "10⁻⁶");
  EXPECT_EQ(p_value_text(3.2104e-12), "3.21×10⁻¹²");
  EXPECT_EQ(p_value_text(6.02e-18), "6.02×10⁻¹⁸");
  EXPECT_EQ(p_value_text(4.9e-324), "4.94×10⁻³²⁴");
  // Underflowed to 0: from the log10 the test took in log space, with -log10 p.
  EXPECT_EQ(p_value_text(0.0, -1234.56), "2.75×10⁻¹²³⁵ (-log10 p 1234.6)");
  EXPECT_EQ(p_value_text(0.0, -400.0), "10⁻⁴⁰⁰ (-log10 p 400)");
  EXPECT_EQ(p_value_text(0.0, -12000.0004), "9.99×10⁻¹²⁰⁰¹ (-log10 p 12000)");
  EXPECT_EQ(p_value_text(0.0), "below 10⁻³⁰⁰");
  EXPECT_EQ(p_value_text(kNaN), "not computed");
}

TEST(ReportNumber, PowersOfTenInSuperscript) {
  EXPECT_EQ(power_of_ten(0), "10⁰");
  EXPECT_EQ(power_of_ten(4), "10⁴");
  EXPECT_EQ(power_of_ten(-6), "10⁻⁶");
  EXPECT_EQ(power_of_ten(123), "10¹²³");
  EXPECT_EQ(power_of_ten(-10), "10⁻¹⁰");
}

TEST(ReportNumber, FixedNumbersNeverShowMinusZero) {
  EXPECT_EQ(fixed_number(-1e-17, 2), "0.00");
  EXPECT_EQ(fixed_number(-0.2, 1), "-0.2");
  EXPECT_EQ(fixed_number(kNaN, 1), "not computed");
}

}  // namespace
}  // namespace gm
