/*
 * Tests the writers of matrix files by writing small matrices into a scratch directory and
 * comparing each file's whole text with an expected string. `write_triangular` writes the upper
 * triangle as "id id value" records, row by row. Precision 0 gives free-format records; a
 * precision in range gives compact space-separated ones. The Inverse kind puts a "0 0 value"
 * header before the records. `write_square`, `write_a_file` and `write_rows` cover full rows,
 * fixed three-decimal fields and rows filled through a callback.
 */
#include "output/matrix_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../scratch_dir.hpp"
#include "support/error.hpp"
#include "support/free_format.hpp"

namespace gm {
namespace {

namespace fs = std::filesystem;

class MatrixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Not symmetric on purpose: the files must show element (i, j) of the upper triangle.
    g3_ = Matrix(3, 3);
    // The -9.0 entries below the diagonal appear in no expected record, so any read of (j, i)
    // instead of (i, j) changes the file.
    const double values[3][3] = {{1.01, 0.5, -0.05}, {-9.0, 0.98, 0.25}, {-9.0, -9.0, 1.25}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) g3_(i, j) = values[i][j];
    }
  }
  std::string path(const std::string& name) const { return scratch_.path(name); }
  static std::string read(const std::string& p) { return testing_support::ScratchDir::read(p); }
  // The free-format element record of the p = 0 files.
  static std::string record(std::int64_t a, std::int64_t b, double x) {
    // Built from the same formatters the writer uses, so the free-format tests pin the record
    // layout, not the digits.
    return std::string(1, ' ') + format_int64(a) + format_int64(b) + format_real(x) + "\n";
  }

  testing_support::ScratchDir scratch_{"gm_matrix_files"};
  Matrix g3_;
  // IDs out of order and one negative: records must carry these IDs as given, not row positions.
  const std::vector<std::int64_t> ids3_ = {1001, 1002, -7};
};

TEST_F(MatrixFilesTest, TriangularFreeFormatRowByRow) {
  const std::string file = path("g.txt");
  write_triangular(file, g3_, ids3_, TriangularKind::G, 0, 1.0);
  EXPECT_EQ(read(file), record(1001, 1001, 1.01) + record(1001, 1002, 0.5) +
                            record(1001, -7, -0.05) + record(1002, 1002, 0.98) +
                            record(1002, -7, 0.25) + record(-7, -7, 1.25));
  // Pins the helper's layout: one leading space and 22-column right-justified integers.
  EXPECT_EQ(record(1001, 1002, 0.5),
            "                   1001                  1002  0.500000000000000     \n");
}

TEST_F(MatrixFilesTest, TriangularPrecisionFourG) {
  const std::string file = path("g.txt");
  write_triangular(file, g3_, ids3_, TriangularKind::G, 4, 1.0);
  // Four significant digits; the G kind writes small values as "-.5000E-01", with no leading zero
  // and a two-digit exponent.
  EXPECT_EQ(read(file),
            "1001 1001 1.010\n"
            "1001 1002 0.5000\n"
            "1001 -7 -.5000E-01\n"
            "1002 1002 0.9800\n"
            "1002 -7 0.2500\n"
            "-7 -7 1.250\n");
}

TEST_F(MatrixFilesTest, InverseStartsWithLogdetHeader) {
  const std::string file = path("ig.txt");
  write_triangular(file, g3_, ids3_, TriangularKind::Inverse, 4, 1.0);
  // The Inverse kind writes the same -0.05 as "-0.5000E-001", with a leading zero and three
  // exponent digits; the header's last field is the value passed last.
  EXPECT_EQ(read(file),
            "            0           0   1.00000000000000     \n"
            "1001 1001 1.010\n"
            "1001 1002 0.5000\n"
            "1001 -7 -0.5000E-001\n"
            "1002 1002 0.9800\n"
            "1002 -7 0.2500\n"
            "-7 -7 1.250\n");
  // The second write replaces the file's whole content, so the writer truncates rather than
  // appends.
  write_triangular(file, g3_, ids3_, TriangularKind::Inverse, 0, -123.5);
  EXPECT_EQ(read(file), "            0           0  -123.500000000000     \n" +
                            record(1001, 1001, 1.01) + record(1001, 1002, 0.5) +
                            record(1001, -7, -0.05) + record(1002, 1002, 0.98) +
                            record(1002, -7, 0.25) + record(-7, -7, 1.25));
}

// -1 and 100 lie outside the accepted precisions.
TEST_F(MatrixFilesTest, PrecisionOutsideRangeWritesNoElements) {
  for (int p : {-1, 100}) {
    SCOPED_TRACE(p);
    const std::string g = path("g.txt");
    const std::string ig = path("ig.txt");
    write_triangular(g, g3_, ids3_, TriangularKind::G, p, 1.0);
    write_triangular(ig, g3_, ids3_, TriangularKind::Inverse, p, 2.5);
    // Even with no records the G file is still created, and the inverse file keeps its header.
    EXPECT_TRUE(fs::exists(g));
    EXPECT_EQ(read(g), "");
    EXPECT_EQ(read(ig), "            0           0   2.50000000000000     \n");
  }
}

// Above the widths that fit 22 characters the field is widened: every digit is written.
TEST_F(MatrixFilesTest, WideFieldsKeepEveryDigit) {
  Matrix m(1, 1);
  m(0, 0) = -1.0 / 3.0;
  const std::string file = path("g.txt");
  // Precision 17 gives 17 significant digits; precision 20 in the Inverse kind shows digits beyond
  // the double's shortest form ("...31483").
  write_triangular(file, m, {5}, TriangularKind::G, 17, 1.0);
  EXPECT_EQ(read(file), "5 5 -.33333333333333331\n");
  write_triangular(file, m, {5}, TriangularKind::Inverse, 16, 1.0);
  EXPECT_EQ(read(file),
            "            0           0   1.00000000000000     \n5 5 -0.3333333333333333\n");
  write_triangular(file, m, {5}, TriangularKind::Inverse, 20, 1.0);
  EXPECT_EQ(read(file),
            "            0           0   1.00000000000000     \n5 5 -0.33333333333333331483\n");
}

TEST_F(MatrixFilesTest, SquareFileOfEightAnimalsTakesThreeLinesPerRecord) {
  const int n = 8;
  Matrix m(n, n);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < n; ++i) {
    ids.push_back(-100 - i);
    // Values i + 0.01 j; IDs -100 to -107.
    for (int j = 0; j < n; ++j) m(i, j) = i + 0.01 * j;
  }
  const std::string file = path("gnxn.txt");
  write_square(file, m, ids);
  std::string expected;
  // The ID and two values fill 1 + 22 + 48 = 71 columns; three values after a leading space fill
  // 73, within 80. The 8 values therefore take 2 + 3 + 3 fields on three lines.
  for (int i = 0; i < n; ++i) {
    expected += std::string(1, ' ') + format_int64(ids[i]) + format_real(m(i, 0)) +
                format_real(m(i, 1)) + "\n ";
    expected += format_real(m(i, 2)) + format_real(m(i, 3)) + format_real(m(i, 4)) + "\n ";
    expected += format_real(m(i, 5)) + format_real(m(i, 6)) + format_real(m(i, 7)) + "\n";
  }
  EXPECT_EQ(read(file), expected);
}

// Larger than the blocks of rows the writers read at a time: every element in its place.
TEST_F(MatrixFilesTest, LargerMatrixKeepsElementOrder) {
  const int n = 19;
  Matrix m(n, n);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < n; ++i) {
    ids.push_back(3 * i + 1);
    for (int j = 0; j < n; ++j) m(i, j) = i * 100 + j;
  }
  const std::string tri = path("g.txt");
  write_triangular(tri, m, ids, TriangularKind::G, 6, 1.0);
  std::string expected;
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      // Integral values with six significant digits: "1805.00", "12.0000", "0.00000".
      const std::string value = std::to_string(i * 100 + j);
      expected += std::to_string(3 * i + 1) + " " + std::to_string(3 * j + 1) + " " + value + "." +
                  std::string(6 - value.size(), '0') + "\n";
    }
  }
  EXPECT_EQ(read(tri), expected);

  const std::string square = path("gnxn.txt");
  write_square(square, m, ids);
  std::string rows;
  for (int i = 0; i < n; ++i) {
    // The square file is checked against the Record class's own wrapping at the file line limit
    // rather than a hand-written layout.
    Record r(kFileLineLimit);
    r.i64(ids[i]);
    for (int j = 0; j < n; ++j) r.real(m(i, j));
    rows += r.str() + "\n";
  }
  EXPECT_EQ(read(square), rows);
}

TEST_F(MatrixFilesTest, UnwritableFileIsIoErrorNamingIt) {
  // The directory does not exist, so opening fails.
  const std::string file = path("missing_dir/g.txt");
  try {
    write_triangular(file, g3_, ids3_, TriangularKind::G, 0, 1.0);
    // Reached only if the writer returns without throwing.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
}

TEST(AFile, OneF63FieldPerValue) {
  Matrix a(4, 4);
  const double v[4][4] = {{1.0, 0.0, 0.5, 0.25},
                          {0.0, 1.0, 0.5, 0.1234},
                          {0.5, 0.5, 1.25, 0.6789},
                          {0.25, 0.1234, 0.6789, 1.0625001}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) a(i, j) = v[i][j];
  }
  const testing_support::ScratchDir scratch("gm_a_file");
  const std::string path = scratch.path("a.txt");
  write_a_file(path, a);
  // Each value takes six columns with three decimals: 0.1234 gives 0.123, 0.6789 gives 0.679 and
  // 1.0625001 gives 1.063.
  EXPECT_EQ(testing_support::ScratchDir::read(path),
            " 1.000 0.000 0.500 0.250\n"
            " 0.000 1.000 0.500 0.123\n"
            " 0.500 0.500 1.250 0.679\n"
            " 0.250 0.123 0.679 1.063\n");
}

// The M file: one record per animal, its ID and its row, rows made on demand (80-column rule).
TEST_F(MatrixFilesTest, RowsOfAnyWidth) {
  auto value = [](std::int64_t i, std::int64_t j) { return 0.125 * static_cast<double>(i) - j; };
  // The callback fills the 3 values of row i into the buffer it is given.
  FilledRows rows(3, 3, [&](std::int64_t i, double* row) {
    for (std::int64_t j = 0; j < 3; ++j) row[j] = value(i, j);
  });
  write_rows(path("m.txt"), rows, ids3_);
  std::string want;
  for (std::int64_t i = 0; i < 3; ++i) {
    Record r(kFileLineLimit);
    r.i64(ids3_[static_cast<std::size_t>(i)]);
    for (std::int64_t j = 0; j < 3; ++j) r.real(value(i, j));
    want += r.str() + "\n";
  }
  EXPECT_EQ(read(path("m.txt")), want);
  // The ID and two values on the first line (1 + 22 + 48 columns), the third value on the next.
  EXPECT_EQ(want.find('\n'), 71u);
}

}  // namespace
}  // namespace gm
