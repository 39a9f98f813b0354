// Files for other programs, each read back by a reader written here from the documented layout
// and compared with the G, G-inverse and log-determinant of the same run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "harness.hpp"

namespace gm::e2e {
namespace {

// The used animals of the small fixture (A6 has use code 0) and the pedigree block A22 of them.
const char* const kUsed[6] = {"A1", "A2", "A3", "A4", "A5", "A7"};
const std::int64_t kIds[6] = {101, 102, 103, 104, 105, 107};
const double kA22[6][6] = {{1, .5, .5, .75, 0, .375},    {.5, 1, .25, .75, 0, .375},
                           {.5, .25, 1, .375, 0, .1875}, {.75, .75, .375, 1.25, 0, .625},
                           {0, 0, 0, 0, 1, 0},           {.375, .375, .1875, .625, 0, 1}};

using Square = std::vector<std::vector<double>>;

// The n x n file: per animal its ID and its row.
Square read_square(const std::string& text) {
  const std::vector<std::string> t = tokens(text);
  Square m(6, std::vector<double>(6));
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) m[i][j] = std::stod(t.at(static_cast<std::size_t>(i * 7 + 1 + j)));
  }
  return m;
}

std::vector<float> read_floats(const std::string& bytes) {
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

// "row column value" lines of the lower triangle, row by row; returns the matrix, checks the order.
Square read_positional(const std::string& text, std::string* first_line) {
  std::istringstream in(text);
  std::string line;
  if (first_line != nullptr) std::getline(in, *first_line);
  Square m(6, std::vector<double>(6, std::nan("")));
  int expect_row = 1, expect_col = 1;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    int r = 0, c = 0;
    std::string value;
    f >> r >> c >> value;
    EXPECT_EQ(r, expect_row) << line;
    EXPECT_EQ(c, expect_col) << line;
    m[r - 1][c - 1] = m[c - 1][r - 1] = std::stod(value);
    if (++expect_col > expect_row) expect_col = 1, ++expect_row;
  }
  EXPECT_EQ(expect_row, 7);
  return m;
}

Square inverse(Square a) {
  const int n = static_cast<int>(a.size());
  Square inv(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) inv[i][i] = 1.0;
  for (int c = 0; c < n; ++c) {
    const double p = a[c][c];
    for (int j = 0; j < n; ++j) a[c][j] /= p, inv[c][j] /= p;
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int j = 0; j < n; ++j) a[r][j] -= f * a[c][j], inv[r][j] -= f * inv[c][j];
    }
  }
  return inv;
}

void expect_close(const Square& got, const Square& want, double tol) {
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      EXPECT_NEAR(got[i][j], want[i][j], tol * (1 + std::fabs(want[i][j]))) << i << "," << j;
    }
  }
}

RunResult run_with(Workdir& dir, const std::string& files, const std::string& numbers) {
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", files + "$PEDIGREEFILE\npedigree.dat\n$G_NXNFILE\ng.txt\n$IG_NXNFILE\n" +
                           "gi.txt\n" + read_file(test_data("e2e/small/par.dat")) +
                           "$OUT_G_NXN\n1\n$OUT_IG_NXN\n1\n$CAL_DET\n1\n" + numbers);
  return dir.run();
}

double logged_logdet(const std::string& log) {
  const std::string label = "log determinant of Gmatrix";
  const std::size_t at = log.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(log.substr(at + label.size()));
}

TEST(OtherFormats, BinaryGrmFiles) {
  Workdir dir;
  const RunResult r = run_with(dir, "$GCTAFILE\nout\n", "");
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const Square g = read_square(dir.read("g.txt"));
  const std::vector<float> bin = read_floats(dir.read("out.grm.bin"));
  const std::vector<float> counts = read_floats(dir.read("out.grm.N.bin"));
  ASSERT_EQ(bin.size(), 21u);
  ASSERT_EQ(counts.size(), 21u);
  // Markers used: m1-m4, m6, m7 and m9 (m5 and m8 are monomorphic, m10 has map code 0). A1 misses
  // m6 and A2 misses m7; A4's missing genotype is on m10.
  EXPECT_NE(r.log.find("number of loci used                                                    7"),
            std::string::npos);
  const int missing[6] = {1, 1, 0, 0, 0, 0};
  std::size_t k = 0;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j <= i; ++j, ++k) {
      EXPECT_NEAR(bin[k], g[i][j], 1e-6 * (1 + std::fabs(g[i][j]))) << i << "," << j;
      EXPECT_EQ(counts[k], 7 - missing[i] - (i == j ? 0 : missing[j])) << i << "," << j;
    }
  }
  std::string ids;
  for (const char* id : kUsed) ids += std::string(id) + "\t" + id + "\n";
  EXPECT_EQ(dir.read("out.grm.id"), ids);
}

TEST(OtherFormats, PositionalFilesOfGAndItsInverse) {
  Workdir dir;
  const RunResult r = run_with(dir, "$ASREMLFILE\nout\n$LOGDETFILE\nldet.txt\n", "");
  ASSERT_EQ(r.exit_code, 0) << r.log;
  expect_close(read_positional(dir.read("out.grm"), nullptr), read_square(dir.read("g.txt")),
               1e-14);
  std::string ldet;
  expect_close(read_positional(dir.read("out.giv"), &ldet), read_square(dir.read("gi.txt")), 1e-14);
  const double logdet = logged_logdet(r.log);
  ASSERT_TRUE(ldet.starts_with("!LDET ")) << ldet;
  EXPECT_NEAR(std::stod(ldet.substr(6)), logdet, 1e-12 * std::fabs(logdet));
  EXPECT_NEAR(std::stod(dir.read("ldet.txt")), logdet, 1e-12 * std::fabs(logdet));
  std::string order;
  for (int i = 0; i < 6; ++i) {
    order += std::to_string(i + 1) + " " + kUsed[i] + " " + std::to_string(kIds[i]) + "\n";
  }
  EXPECT_EQ(dir.read("out.order"), order);
}

TEST(OtherFormats, SingleStepMatrices) {
  Workdir dir;
  const RunResult r = run_with(dir, "$A22IFILE\na22i.txt\n$GIMA22IFILE\nd.txt\n",
                               "$OUT_A22I\n1\n$OUT_GIMA22I\n1\n$TAU\n2\n$OMEGA\n0.5\n");
  ASSERT_EQ(r.exit_code, 0) << r.log;
  Square a22(6, std::vector<double>(6));
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) a22[i][j] = kA22[i][j];
  }
  const Square a22i = inverse(a22);
  const Square gi = read_square(dir.read("gi.txt"));
  // Triangular "id id value" records after the header record, as in the G-inverse file.
  for (const auto& [file, which] : {std::pair{"a22i.txt", 0}, std::pair{"d.txt", 1}}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> t = tokens(dir.read(file));
    ASSERT_EQ(t.size(), 3u * 22u);
    std::size_t k = 3;
    for (int i = 0; i < 6; ++i) {
      for (int j = i; j < 6; ++j, k += 3) {
        EXPECT_EQ(std::stoll(t[k]), kIds[i]);
        EXPECT_EQ(std::stoll(t[k + 1]), kIds[j]);
        const double want = which == 0 ? a22i[i][j] : 2.0 * gi[i][j] - 0.5 * a22i[i][j];
        EXPECT_NEAR(std::stod(t[k + 2]), want, 1e-12 * (1 + std::fabs(want))) << i << "," << j;
      }
    }
  }
}

TEST(OtherFormats, SingularA22NamesTheTwoAnimals) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  // A2 is given A1's new ID: the two rows of A22 would be the same animal's, so the run stops
  // when the animals are matched to the pedigree, before any genotype is read.
  dir.write("id.dat", "A1 101 1\nA2 101 1\nA3 103 1\nA4 104 1\nA5 105 1\nA6 106 0\nA7 107 1\n");
  dir.write("par.dat", "$PEDIGREEFILE\npedigree.dat\n$A22IFILE\na22i.txt\n" +
                           read_file(test_data("e2e/small/par.dat")) + "$OUT_A22I\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("animals 'A1' and 'A2' have one new ID, 101, so the pedigree sees one "
                       "animal with two rows of G"),
            std::string::npos)
      << r.log;
  EXPECT_FALSE(dir.exists("a22i.txt"));
}

// "$A_TRIANGULAR": A11 as "id id value" records in the value layout of "$OUTPRECISION".
TEST(OtherFormats, A11AsTriangularRecords) {
  Workdir dir;
  const RunResult r = run_with(dir, "$AMATRIXFILE11\na11.txt\n",
                               "$OUT_AMATRIX11\n1\n$A_TRIANGULAR\n1\n$OUTPRECISION\n6\n");
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::vector<std::string> t = tokens(dir.read("a11.txt"));
  ASSERT_EQ(t.size(), 3u * 21u);
  std::size_t k = 0;
  for (int i = 0; i < 6; ++i) {
    for (int j = i; j < 6; ++j, k += 3) {
      EXPECT_EQ(std::stoll(t[k]), kIds[i]);
      EXPECT_EQ(std::stoll(t[k + 1]), kIds[j]);
      EXPECT_EQ(std::stod(t[k + 2]), kA22[i][j]) << t[k + 2];  // 0.1875 and 0.625 read back exactly
    }
  }
}

}  // namespace
}  // namespace gm::e2e
