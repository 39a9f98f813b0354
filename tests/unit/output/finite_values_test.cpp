// Values that are not finite never reach a file: the scan finds the first one by columns, the
// error names the place and the settings of the matrix, and write_outputs / write_part_outputs
// stop before any file of the matrix is there (rows made on demand stop with their temporary file
// removed).

#include "output/finite_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "config/settings.hpp"
#include "output/output_plan.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct ScanCase {
  const char* name;
  std::vector<std::pair<std::int64_t, std::int64_t>> at;  // (row, column) of the values placed
  double value;
  double limit;
  std::int64_t row, col;  // expected first, by columns; -1 for none
};

class FirstNonFinite : public testing::TestWithParam<ScanCase> {};

// A 5 x 4 block inside a leading dimension of 7 (rows 5 and 6 of each column hold infinities that
// are not part of it).
TEST_P(FirstNonFinite, FindsTheFirstByColumns) {
  const ScanCase& c = GetParam();
  // The block fills rows 0 to 4 of each 7-row column, so element (i, j) is at i + 7 * j; for
  // example, (3, 2) is at index 17.
  std::vector<double> data(7 * 4, 0.5);
  // Rows 5 and 6 hold infinities, yet AllFinite expects no hit, so the scan must keep to 5 rows
  // per column and step by the leading dimension of 7.
  for (std::int64_t j = 0; j < 4; ++j) data[5 + 7 * j] = data[6 + 7 * j] = kInf;
  for (const auto& [i, j] : c.at) data[static_cast<std::size_t>(i + 7 * j)] = c.value;
  const auto bad = first_non_finite(data.data(), 5, 4, 7, c.limit);
  if (c.row < 0) {
    EXPECT_FALSE(bad);
    return;
  }
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->row, c.row);
  EXPECT_EQ(bad->col, c.col);
  // NaN never equals itself, so a NaN is matched by isnan and only other values are matched by
  // equality.
  EXPECT_EQ(std::isnan(bad->value), std::isnan(c.value));
  if (!std::isnan(c.value)) {
    EXPECT_EQ(bad->value, c.value);
  }
}

constexpr double kDoubleMax = std::numeric_limits<double>::max();

// By columns, (3, 2) comes before (1, 3) despite its larger row, and (0, 3) comes before (2, 3)
// within one column. The single-precision pair shows that a value equal to the limit passes and
// only one beyond it is reported.
INSTANTIATE_TEST_SUITE_P(
    Values, FirstNonFinite,
    testing::Values(ScanCase{"AllFinite", {}, 0.0, kDoubleMax, -1, -1},
                    ScanCase{"LargestDoubleIsFinite", {{2, 1}}, kDoubleMax, kDoubleMax, -1, -1},
                    ScanCase{"Infinity", {{3, 2}, {1, 3}}, kInf, kDoubleMax, 3, 2},
                    ScanCase{"MinusInfinity", {{4, 0}}, -kInf, kDoubleMax, 4, 0},
                    ScanCase{"NaN", {{0, 3}, {2, 3}}, kNan, kDoubleMax, 0, 3},
                    ScanCase{"BeyondSinglePrecision", {{1, 1}}, -1e300, kSingleMax, 1, 1},
                    ScanCase{"LargestSingleFits", {{1, 1}}, kSingleMax, kSingleMax, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

struct MessageCase {
  MatrixKind kind;
  std::vector<std::string> parts;  // in the message
};

// Returns the message of the Degenerate error that non_finite_values must throw. If nothing is
// thrown, it records a failure and returns an empty string.
std::string message_of(MatrixKind kind, const NonFinite& at, const std::vector<std::int64_t>* ids,
                       bool single = false) {
  try {
    non_finite_values(kind, at, ids, single);
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Degenerate);
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return "";
}

TEST(NonFiniteValues, NameThePlaceAndTheSettingsOfEachMatrix) {
  const std::vector<std::int64_t> ids{1016, 1017, 1018};
  const MessageCase cases[] = {
      {MatrixKind::GiMinusA22i,
       {"tau G-inverse - omega A22-inverse holds a value beyond the range of floating-point "
        "numbers (about 1.8E+308): inf for animals 1017 and 1018; none of its files is written",
        "\"$TAU\" and \"$OMEGA\""}},
      {MatrixKind::G, {"G holds a value", "\"$DIAG_ADD\"", "\"$G_ADD\"", "\"$DIAG_ONE\""}},
      {MatrixKind::GInverse, {"The inverse of G holds a value", "\"$DIAG_ADD\""}},
      {MatrixKind::M, {"M holds a value", "\"$SCALEMETHOD\""}},
      {MatrixKind::A11, {"A11 holds a value", "check the pedigree file"}},
  };
  for (const MessageCase& c : cases) {
    // The place {1, 2} with ids is named by animal ids: ids[1] and ids[2], that is 1017 and 1018.
    const std::string m = message_of(c.kind, {1, 2, kInf}, &ids);
    for (const std::string& part : c.parts) EXPECT_NE(m.find(part), std::string::npos) << m;
  }
  // Without ids, the place is given as row and column counted from 1, so {0, 1} reads as row 1,
  // column 2.
  EXPECT_NE(message_of(MatrixKind::A, {0, 1, kNan}, nullptr).find("nan in row 1, column 2"),
            std::string::npos);
  // With single set, the range is that of the binary GRM files. The place {0, 0} names animal 1016
  // twice.
  EXPECT_NE(message_of(MatrixKind::G, {0, 0, 1e300}, &ids, true)
                .find("binary GRM files (3.4E+38): 1e+300 for animals 1016 and 1016"),
            std::string::npos);
}

class WriteOutputs : public testing::Test {
 protected:
  // A plan that writes G as a triangular file and in binary GRM files, M as rows.
  OutputPlan plan() const {
    OutputSwitches out;
    out.g = out.gcta = out.m = true;
    Settings s;
    s.gmatrixfile = scratch_.path("g.txt");
    s.gctafile = scratch_.path("g");
    s.m_file = scratch_.path("m.txt");
    return OutputPlan(out, s);
  }
  // Lists every file in the scratch directory, so an empty list shows that neither a final file
  // nor a temporary one was left.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch_.dir())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  static std::string error_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  testing_support::ScratchDir scratch_{"gm_finite_values"};
  const std::vector<std::int64_t> ids_{1, 2, 3};
  const std::vector<std::string> names_{"a", "b", "c"};
};

TEST_F(WriteOutputs, StopBeforeAnyFileOfADenseMatrix) {
  for (const double v : {kInf, kNan, 1e39}) {  // 1e39 is finite, but no single-precision number
    Matrix g(3, 3);
    for (std::int64_t i = 0; i < 3; ++i) g(i, i) = 1.0;
    // Both mirror elements get the value, and (2, 1) is the first by columns. It is named through
    // ids_ as animals 3 and 2.
    g(2, 1) = g(1, 2) = v;
    OutputPlan p = plan();
    const std::string e = error_of([&] {
      write_outputs(p, {.kind = MatrixKind::G, .dense = &g, .ids = &ids_, .idori = &names_});
    });
    EXPECT_NE(e.find("G holds a value beyond the range of"), std::string::npos) << e;
    EXPECT_NE(e.find("for animals 3 and 2"), std::string::npos) << e;
    EXPECT_EQ(files(), std::vector<std::string>{}) << v;
    // Besides an empty directory, the plan itself must have recorded no written file.
    EXPECT_EQ(p.written(), std::vector<std::string>{});
  }
}

TEST_F(WriteOutputs, StopAtARowMadeOnDemandAndLeaveNoFile) {
  // Only the last value of the last row is bad, so the failure comes after earlier rows have
  // already been made. Even so, no file may remain; the message counts from 1, so (2, 3) reads as
  // row 3, column 4.
  FilledRows m(3, 4, [](std::int64_t i, double* row) {
    for (std::int64_t j = 0; j < 4; ++j) row[j] = i == 2 && j == 3 ? -kInf : 0.25;
  });
  OutputPlan p = plan();
  const std::string e =
      error_of([&] { write_outputs(p, {.kind = MatrixKind::M, .rows = &m, .ids = &ids_}); });
  EXPECT_NE(e.find("M holds a value beyond the range of floating-point numbers (about 1.8E+308): "
                   "-inf in row 3, column 4"),
            std::string::npos)
      << e;
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(WriteOutputs, StopBeforeAnyFileOfAPart) {
  // Rows 1 and 2 (from 0) of a 3 x 3 G, held as columns 0 .. 2.
  std::vector<double> block{0.1, 1.0, 0.2, 0.3, kNan, 1.0};
  PartToWrite part;
  // The NaN lies inside the part's rows. The part's animals are still named through ids_ in the
  // message.
  part.g = SymmetricBlock{block.data(), 3, {1, 3}, {0, 3}};
  part.ids = &ids_;
  part.idori = &names_;
  OutputPlan p = plan();
  // The plan is given part numbering before the part's files would be written, so this covers the
  // part's file names as well.
  p.name_part(2, 2);
  const std::string e = error_of([&] { write_part_outputs(p, part); });
  EXPECT_NE(e.find("G holds a value beyond the range of floating-point numbers (about 1.8E+308): "
                   "nan for animals 3 and 2"),
            std::string::npos)
      << e;
  // No file of the part, whether G's triangular file or its binary GRM files, may be left in the
  // directory.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace gm
