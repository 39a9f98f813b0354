/*
 * Checks the Fortran G and F edits against tables gfortran wrote, one row per double, and against
 * a few hand-checked layouts. For each G case, g_edit must return the table's field. put_g_edit,
 * which writes into a caller's buffer, must stop exactly w characters in. F cases check f_edit
 * alone.
 */
#include "support/fortran_edit.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "format_tables.hpp"

namespace gm {
namespace {

// One G table file and the w, d and e of the Gw.dEe edit that wrote it.
struct GTable {
  const char* file;
  int w, d, e;
};

// The value formats of the triangular G files (e = 2, w = d + 6) and G-inverse files (e = 3,
// w = d + 9), including widths above 22 (p = 17, 20).
class GEditTable : public ::testing::TestWithParam<GTable> {};

TEST_P(GEditTable, MatchesGfortran) {
  const GTable t = GetParam();
  for (const auto& row : testing::read_format_table(t.file)) {
    EXPECT_EQ(g_edit(row.x, t.w, t.d, t.e), row.field) << "bits " << row.hex;
    // The '#' fill shows a write past w characters as a changed buf[w]. The returned pointer must
    // be exactly buf + w.
    char buf[160];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(put_g_edit(buf, row.x, t.w, t.d, t.e), buf + t.w);
    ASSERT_EQ(buf[t.w], '#') << "bits " << row.hex;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GEditTable,
    ::testing::Values(GTable{"g7.1e2.txt", 7, 1, 2}, GTable{"g8.2e2.txt", 8, 2, 2},
                      GTable{"g9.3e2.txt", 9, 3, 2}, GTable{"g10.4e2.txt", 10, 4, 2},
                      GTable{"g12.6e2.txt", 12, 6, 2}, GTable{"g16.10e2.txt", 16, 10, 2},
                      GTable{"g21.15e2.txt", 21, 15, 2}, GTable{"g22.16e2.txt", 22, 16, 2},
                      GTable{"g23.17e2.txt", 23, 17, 2}, GTable{"g26.20e2.txt", 26, 20, 2},
                      GTable{"g10.1e3.txt", 10, 1, 3}, GTable{"g11.2e3.txt", 11, 2, 3},
                      GTable{"g13.4e3.txt", 13, 4, 3}, GTable{"g16.7e3.txt", 16, 7, 3},
                      GTable{"g22.13e3.txt", 22, 13, 3}, GTable{"g26.17e3.txt", 26, 17, 3}),
    [](const auto& info) {
      // "g7.1e2.txt" becomes "g7_1e2", a test name without dots.
      std::string name = info.param.file;
      name = name.substr(0, name.find(".txt"));
      for (char& c : name) {
        if (c == '.') c = '_';
      }
      return name;
    });

struct FTable {
  const char* file;
  int w, d;
};

// The block print of G (F8.4) and the A files (F6.3).
class FEditTable : public ::testing::TestWithParam<FTable> {};

TEST_P(FEditTable, MatchesGfortran) {
  const FTable t = GetParam();
  for (const auto& row : testing::read_format_table(t.file)) {
    EXPECT_EQ(f_edit(row.x, t.w, t.d), row.field) << "bits " << row.hex;
  }
}

// The list holds only widths 8 and 6, so the width alone names each case.
INSTANTIATE_TEST_SUITE_P(Formats, FEditTable,
                         ::testing::Values(FTable{"f8.4.txt", 8, 4}, FTable{"f6.3.txt", 6, 3}),
                         [](const auto& info) { return info.param.w == 8 ? "f8_4" : "f6_3"; });

// The documented layouts, independent of the tables.
TEST(GEdit, DocumentedExamples) {
  // Precision 4, G file (g10.4e2).
  EXPECT_EQ(g_edit(1.25, 10, 4, 2), " 1.250    ");
  // Below 1 the leading zero is kept when the width allows. With a minus sign, ten columns leave
  // no room, so -0.5 loses it.
  EXPECT_EQ(g_edit(0.5, 10, 4, 2), "0.5000    ");
  EXPECT_EQ(g_edit(12.5, 10, 4, 2), " 12.50    ");
  // 0.05 is under 0.1, so the fixed form gives way to the exponent form with the same four
  // significant digits.
  EXPECT_EQ(g_edit(0.05, 10, 4, 2), "0.5000E-01");
  EXPECT_EQ(g_edit(0.0, 10, 4, 2), " 0.000    ");
  EXPECT_EQ(g_edit(-0.5, 10, 4, 2), "-.5000    ");
  EXPECT_EQ(g_edit(-0.05, 10, 4, 2), "-.5000E-01");
  // 0.99997 rounds to 1.000 at four digits, and the rounded value picks the fixed layout.
  EXPECT_EQ(g_edit(0.99997, 10, 4, 2), " 1.000    ");
  EXPECT_EQ(g_edit(9999.5, 10, 4, 2), "0.1000E+05");
  // An exponent of -119 needs three digits but e = 2 allows two, so the whole field is asterisks.
  // With e = 3 below, it fits.
  EXPECT_EQ(g_edit(1e-120, 10, 4, 2), "**********");
  // Precision 4, G-inverse file (g13.4e3): the leading zero fits.
  EXPECT_EQ(g_edit(-0.5, 13, 4, 3), " -0.5000     ");
  EXPECT_EQ(g_edit(-0.05, 13, 4, 3), " -0.5000E-001");
  EXPECT_EQ(g_edit(1e-120, 13, 4, 3), "  0.1000E-119");
}

TEST(FEdit, DocumentedExamples) {
  EXPECT_EQ(f_edit(1.0, 6, 3), " 1.000");
  EXPECT_EQ(f_edit(0.25, 6, 3), " 0.250");
  EXPECT_EQ(f_edit(-0.5, 8, 4), " -0.5000");
  // 999.99996 would round to 1000.0000, nine characters in an eight-wide field, so it becomes
  // asterisks, as does -100.0000.
  EXPECT_EQ(f_edit(999.99994, 8, 4), "999.9999");
  EXPECT_EQ(f_edit(999.99996, 8, 4), "********");
  EXPECT_EQ(f_edit(-100.0, 8, 4), "********");
  EXPECT_EQ(f_edit(-0.5, 6, 4), "-.5000");
  EXPECT_EQ(f_edit(1e300, 8, 4), "********");
}

}  // namespace
}  // namespace gm
