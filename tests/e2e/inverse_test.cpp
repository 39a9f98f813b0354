// The inverse and log-determinant of G through whole runs: the lines and files each combination of
// "$OUT_IGMATRIX", "$CAL_DET" and "$OUT_IG_NXN" gives.

#include <gtest/gtest.h>

#include <cmath>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

using Square = std::vector<std::vector<double>>;

// A square file: per animal its ID and its row.
Square read_square(const std::string& text, std::size_t n) {
  const std::vector<std::string> t = tokens(text);
  EXPECT_EQ(t.size(), n * (n + 1));
  Square m(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n && t.size() == n * (n + 1); ++i) {
    for (std::size_t j = 0; j < n; ++j) m[i][j] = std::stod(t[i * (n + 1) + 1 + j]);
  }
  return m;
}

double log_det(Square a) {
  double s = 0;
  const std::size_t n = a.size();
  for (std::size_t k = 0; k < n; ++k) {
    s += std::log(a[k][k]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
    }
  }
  return s;
}

void expect_inverse(const Square& g, const Square& ginv) {
  const std::size_t n = g.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0;
      for (std::size_t k = 0; k < n; ++k) s += g[i][k] * ginv[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10) << i << "," << j;
    }
  }
}

std::string small_par(const std::string& extra) {
  return read_file(test_data("e2e/small/par.dat")) + "$OUT_G_NXN\n1\n" + extra;
}

constexpr std::size_t kInverseAnimals = 6;

TEST(Inverse, FilesHoldTheInverseAndTheLogDeterminant) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", small_par("$OUT_IGMATRIX\n1\n$CAL_DET\n1\n$OUT_IG_NXN\n1\n"));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const Square g = read_square(dir.read("g_nxn file not availbale"), kInverseAnimals);
  const Square ginv = read_square(dir.read("ig_nxn file not availbale"), kInverseAnimals);
  expect_inverse(g, ginv);

  // Triangular inverse file: header 0 0 logdet, then the upper triangle row by row.
  const std::vector<std::string> t = tokens(dir.read("igmatrix file not availbale"));
  ASSERT_EQ(t.size(), 3 + 3 * kInverseAnimals * (kInverseAnimals + 1) / 2);
  EXPECT_EQ(t[0], "0");
  EXPECT_EQ(t[1], "0");
  EXPECT_NEAR(std::stod(t[2]), log_det(g), 1e-9);
  EXPECT_NEAR(std::stod(t[3 + 2]), ginv[0][0], 1e-13 * std::fabs(ginv[0][0]));
  EXPECT_NE(r.log.find(" log determinant of Gmatrix"), std::string::npos);
  EXPECT_NE(r.log.find(" Time used for calculate inv_G matrix"), std::string::npos);
  EXPECT_NE(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
}

struct StateCase {
  const char* settings;
  bool logdet_line;
  bool inverse_timing;
  bool triangular_inverse;
  bool square_inverse;
};

class InverseStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(InverseStates, LinesAndFilesFollowTheSettings) {
  const StateCase& c = GetParam();
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", small_par(c.settings));
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(r.log.find("log determinant of Gmatrix") != std::string::npos, c.logdet_line) << r.log;
  EXPECT_EQ(r.log.find("Time used for calculate inv_G matrix") != std::string::npos,
            c.inverse_timing);
  EXPECT_EQ(dir.exists("igmatrix file not availbale"), c.triangular_inverse);
  EXPECT_EQ(dir.exists("ig_nxn file not availbale"), c.square_inverse);
  if (c.square_inverse) {
    expect_inverse(read_square(dir.read("g_nxn file not availbale"), kInverseAnimals),
                   read_square(dir.read("ig_nxn file not availbale"), kInverseAnimals));
  }
  if (c.triangular_inverse && !c.logdet_line) {
    const std::vector<std::string> t = tokens(dir.read("igmatrix file not availbale"));
    EXPECT_EQ(std::stod(t.at(2)), 1.0);  // header 0, 0, 1.0 without the log-determinant
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, InverseStates,
    ::testing::Values(StateCase{"", false, false, false, false},
                      StateCase{"$CAL_DET\n1\n", true, false, false, false},
                      StateCase{"$CAL_DET\n2\n", false, false, false, false},
                      StateCase{"$OUT_IGMATRIX\n2\n$CAL_DET\n1\n", true, false, false, false},
                      StateCase{"$OUT_IGMATRIX\n1\n", false, true, true, false},
                      // The n x n inverse file always holds the inverse: it asks for the inversion.
                      StateCase{"$OUT_IG_NXN\n1\n", false, true, false, true},
                      StateCase{"$OUT_IGMATRIX\n2\n$OUT_IG_NXN\n1\n", false, true, false, true}),
    testing_support::NameBy<&StateCase::settings>());

TEST(Inverse, GNotPositiveDefiniteStopsWithoutInverse) {
  // One marker, genotypes 0, 1, 2 with p = 0.5: the middle animal's row of M is exactly zero, so
  // without the diagonal addition G(2,2) = 0 and the factorisation fails at animal 2.
  Workdir dir;
  dir.write("marker.dat", "X1 0\nX2 1\nX3 2\n");
  dir.write("id.dat", "X1 11 1\nX2 12 1\nX3 13 1\n");
  dir.write("map.dat", "m1 1 1.0\n");
  dir.write(
      "par.dat",
      "%PARSTART\n$DATATYPE\n2\n$DIAG_ADD\n0\n$OUT_GMATRIX\n1\n$OUT_IGMATRIX\n1\n$CAL_DET\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find(" DPOTRF information for G-matrix =            2\n"), std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("animal 2 (ID 12)"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("$DIAG_ADD"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("log determinant"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  EXPECT_TRUE(dir.exists("gmatrix file not availbale"));
  EXPECT_FALSE(dir.exists("igmatrix file not availbale"));
}

// A failed inverse after the G file was written: the inverse of an earlier run must not stay beside
// the new G, and the message says which outputs this run wrote.
TEST(Inverse, FailedRunLeavesNoFileOfAnEarlierRun) {
  Workdir dir;
  dir.write("marker.dat", "X1 0\nX2 1\nX3 2\n");
  dir.write("id.dat", "X1 11 1\nX2 12 1\nX3 13 1\n");
  dir.write("map.dat", "m1 1 1.0\n");
  dir.write("g.txt", "earlier run\n");
  dir.write("ginv.txt", "earlier run\n");
  dir.write("par.dat",
            "$GMATRIXFILE\ng.txt\n$IGMATRIXFILE\nginv.txt\n%PARSTART\n$DATATYPE\n2\n$DIAG_ADD\n0\n"
            "$OUT_GMATRIX\n1\n$OUT_IGMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(dir.read("g.txt"), "earlier run\n");
  EXPECT_FALSE(dir.exists("ginv.txt"));
  EXPECT_NE(r.log.find(" outputs written before the error: g.txt\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(" files of an earlier run removed: ginv.txt\n"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace gm::e2e
