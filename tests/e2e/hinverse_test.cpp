// The single-step H-inverse file ("$OUT_HINVERSE" 1), checked against dense matrices the test
// makes itself: A by the tabular method, G read from the run's exact positional file, H by the
// published formula (H11 = A11 + A12 A22^-1 (G - A22) A22^-1 A21, H12 = A12 A22^-1 G, H22 = G),
// inverses by Gauss-Jordan in long double. The pedigree has inbred animals, unknown parents, a
// parent listed after its offspring, and genotyped animals among the others in the pedigree's
// numbering and in an order of their own in the marker file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

using Dense = std::vector<std::vector<long double>>;

// animal sire dam, new IDs. 5 (3 x 4, full sibs) and 10 (7 x 8, both from 5) are inbred; 6 has
// an unknown sire; 7 is listed before its parents 5 and 6; 1, 4, 6 and 9 have no genotypes.
const char* const kPedigree =
    "7 5 6\n1 0 0\n2 0 0\n3 1 2\n4 1 2\n5 3 4\n6 0 2\n8 5 0\n9 0 0\n10 7 8\n";
const std::vector<std::int64_t> kAnimals = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The genotyped animals in marker-file order.
const std::vector<std::int64_t> kGenotyped = {10, 3, 7, 2, 8, 5};

// Writes the inputs: 40 markers of genotype codes from a fixed sequence, the pedigree, and a
// parameter file with G blended with A22 and written exactly ($ASREMLFILE, shortest text).
void prepare(const Workdir& dir, const std::string& numbers) {
  std::string marker, id, map;
  std::uint32_t state = 12345;
  for (const std::int64_t a : kGenotyped) {
    marker += "X" + std::to_string(a);
    for (int m = 0; m < 40; ++m) {
      state = state * 1103515245u + 12345u;
      marker += " " + std::to_string((state >> 16) % 3);
    }
    marker += "\n";
    id += "X" + std::to_string(a) + " " + std::to_string(a) + " 1\n";
  }
  for (int m = 0; m < 40; ++m) map += "m" + std::to_string(m) + " 1 1.0\n";
  dir.write("marker.dat", marker);
  dir.write("id.dat", id);
  dir.write("map.dat", map);
  dir.write("ped.dat", kPedigree);
  dir.write("par.dat",
            "$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$MAPFILE\nmap.dat\n$PEDIGREEFILE\nped.dat\n"
            "$ASREMLFILE\nexact\n%PARSTART\n$DATATYPE\n2\n$PROP_A_to_G\n0.1\n$OUT_HINVERSE\n1\n" +
                numbers);
}

std::size_t place(std::int64_t id) {
  for (std::size_t k = 0; k < kAnimals.size(); ++k) {
    if (kAnimals[k] == id) return k;
  }
  ADD_FAILURE() << "no animal " << id;
  return 0;
}

Dense zeros(std::size_t n) {
  return Dense(n, std::vector<long double>(n, 0.0L));
}

// A by the tabular method in the order of kAnimals, which is parents first.
Dense tabular_a() {
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> parents;
  const std::vector<std::string> t = tokens(kPedigree);
  for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
    parents[std::stoll(t[k])] = {std::stoll(t[k + 1]), std::stoll(t[k + 2])};
  }
  const std::size_t n = kAnimals.size();
  Dense a = zeros(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [s, d] = parents.at(kAnimals[i]);
    for (std::size_t j = 0; j < i; ++j) {
      long double v = 0.0L;
      if (s != 0) v += 0.5L * a[place(s)][j];
      if (d != 0) v += 0.5L * a[place(d)][j];
      a[i][j] = a[j][i] = v;
    }
    a[i][i] = 1.0L + (s != 0 && d != 0 ? 0.5L * a[place(s)][place(d)] : 0.0L);
  }
  return a;
}

Dense inverse(Dense m) {
  const std::size_t n = m.size();
  Dense inv = zeros(n);
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1.0L;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    }
    std::swap(m[c], m[p]);
    std::swap(inv[c], inv[p]);
    const long double pivot = m[c][c];
    for (std::size_t k = 0; k < n; ++k) {
      m[c][k] /= pivot;
      inv[c][k] /= pivot;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c || m[r][c] == 0.0L) continue;
      const long double f = m[r][c];
      for (std::size_t k = 0; k < n; ++k) {
        m[r][k] -= f * m[c][k];
        inv[r][k] -= f * inv[c][k];
      }
    }
  }
  return inv;
}

Dense product(const Dense& x, const Dense& y) {
  const std::size_t n = x.size(), k = y.size(), m = y[0].size();
  Dense z(n, std::vector<long double>(m, 0.0L));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t l = 0; l < k; ++l) {
      for (std::size_t j = 0; j < m; ++j) z[i][j] += x[i][l] * y[l][j];
    }
  }
  return z;
}

// G of the genotyped animals in marker-file order, from the positional file and its order file.
Dense read_g(const Workdir& dir) {
  const std::size_t n = kGenotyped.size();
  Dense g = zeros(n);
  const std::vector<std::string> order = tokens(dir.read("exact.order"));
  EXPECT_EQ(order.size(), 3 * n);
  for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(std::stoll(order[3 * k + 2]), kGenotyped[k]);
  const std::vector<std::string> t = tokens(dir.read("exact.grm"));
  for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
    const std::size_t r = std::stoul(t[k]) - 1, c = std::stoul(t[k + 1]) - 1;
    g[r][c] = g[c][r] = std::stold(t[k + 2]);
  }
  return g;
}

struct SparseFile {
  std::vector<std::string> header;  // the "!" lines
  Dense m;                          // in the order of kAnimals
  std::size_t records = 0;
};

SparseFile read_sparse(const Workdir& dir, const std::string& name) {
  SparseFile f{{}, zeros(kAnimals.size())};
  const std::string text = dir.read(name);
  std::size_t at = 0;
  std::int64_t last_row = 0, last_col = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line[0] == '!') {
      f.header.push_back(line);
      continue;
    }
    const std::vector<std::string> t = tokens(line);
    const std::int64_t r = std::stoll(t[0]), c = std::stoll(t[1]);
    EXPECT_GE(r, c) << line;
    EXPECT_TRUE(r > last_row || (r == last_row && c > last_col)) << "not sorted: " << line;
    last_row = r;
    last_col = c;
    f.m[place(r)][place(c)] = f.m[place(c)][place(r)] = std::stold(t[2]);
    ++f.records;
  }
  return f;
}

// The genotyped rows of a matrix of all animals, in marker-file order.
Dense block(const Dense& m, const std::vector<std::int64_t>& rows,
            const std::vector<std::int64_t>& cols) {
  Dense b(rows.size(), std::vector<long double>(cols.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < cols.size(); ++j) b[i][j] = m[place(rows[i])][place(cols[j])];
  }
  return b;
}

// H by the published formula, from A and G, in the order of kAnimals.
Dense h_of(const Dense& a, const Dense& g) {
  std::vector<std::int64_t> others;
  for (const std::int64_t id : kAnimals) {
    if (std::find(kGenotyped.begin(), kGenotyped.end(), id) == kGenotyped.end())
      others.push_back(id);
  }
  const Dense a12 = block(a, others, kGenotyped), a22 = block(a, kGenotyped, kGenotyped);
  const Dense a22i = inverse(a22);
  Dense gma = g;
  for (std::size_t i = 0; i < g.size(); ++i) {
    for (std::size_t j = 0; j < g.size(); ++j) gma[i][j] -= a22[i][j];
  }
  Dense a21(kGenotyped.size(), std::vector<long double>(others.size()));
  for (std::size_t i = 0; i < others.size(); ++i) {
    for (std::size_t j = 0; j < kGenotyped.size(); ++j) a21[j][i] = a12[i][j];
  }
  const Dense p = product(a12, a22i);  // A12 A22^-1
  const Dense h11 = product(product(p, gma), product(a22i, a21));
  const Dense h12 = product(p, g);
  Dense h = a;
  for (std::size_t i = 0; i < others.size(); ++i) {
    for (std::size_t j = 0; j < others.size(); ++j)
      h[place(others[i])][place(others[j])] += h11[i][j];
    for (std::size_t j = 0; j < kGenotyped.size(); ++j) {
      h[place(others[i])][place(kGenotyped[j])] = h[place(kGenotyped[j])][place(others[i])] =
          h12[i][j];
    }
  }
  for (std::size_t i = 0; i < kGenotyped.size(); ++i) {
    for (std::size_t j = 0; j < kGenotyped.size(); ++j) {
      h[place(kGenotyped[i])][place(kGenotyped[j])] = g[i][j];
    }
  }
  return h;
}

// tau with omega 1: H-inverse is the inverse of H made from G / tau (tau G-inverse is its
// inverse), and the header gives log det H.
struct Tau {
  const char* name;
  const char* setting;  // the $TAU lines
  long double tau;
  const char* header;  // the !TAU line
};

class HInverseTimesH : public ::testing::TestWithParam<Tau> {};

TEST_P(HInverseTimesH, IsTheIdentity) {
  const Tau& c = GetParam();
  Workdir dir;
  prepare(dir, c.setting);
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_NE(r.log.find(" Output-inv_H=            hinverse.txt "), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(" Require for output of single-step H-inverse                     1\n"),
            std::string::npos)
      << r.log;
  Dense g = read_g(dir);
  for (auto& row : g) {
    for (long double& v : row) v /= c.tau;
  }
  const Dense h = h_of(tabular_a(), g);
  const SparseFile hinv = read_sparse(dir, "hinverse.txt");
  const Dense id = product(hinv.m, h);
  for (std::size_t i = 0; i < id.size(); ++i) {
    for (std::size_t j = 0; j < id.size(); ++j) {
      EXPECT_NEAR(static_cast<double>(id[i][j]), i == j ? 1.0 : 0.0, 1e-9)
          << "animals " << kAnimals[i] << ", " << kAnimals[j];
    }
  }
  ASSERT_EQ(hinv.header.size(), 3u);
  ASSERT_EQ(hinv.header[0].rfind("!LDET ", 0), 0u) << hinv.header[0];
  long double ldet_h = 0.0L;
  {
    // The pivots of Gaussian elimination without exchanges (H is positive definite).
    Dense m = h;
    for (std::size_t col = 0; col < m.size(); ++col) {
      ldet_h += std::log(m[col][col]);
      for (std::size_t row = col + 1; row < m.size(); ++row) {
        const long double f = m[row][col] / m[col][col];
        for (std::size_t k = col; k < m.size(); ++k) m[row][k] -= f * m[col][k];
      }
    }
  }
  EXPECT_NEAR(std::stod(hinv.header[0].substr(6)), static_cast<double>(ldet_h), 1e-9);
  EXPECT_EQ(hinv.header[1], c.header);
  EXPECT_EQ(hinv.header[2], "!OMEGA 1");
}

INSTANTIATE_TEST_SUITE_P(
    HInverse, HInverseTimesH,
    ::testing::Values(Tau{"TauOne", "", 1.0L, "!TAU 1"},
                      Tau{"TauOneAndAQuarter", "$TAU\n1.25\n", 1.25L, "!TAU 1.25"}),
    [](const ::testing::TestParamInfo<Tau>& info) { return std::string(info.param.name); });

// With tau and omega other than 1, H-inverse less A-inverse is tau G-inverse - omega A22-inverse
// at the genotyped animals (every element written, the block is dense) and 0 elsewhere; A-inverse's
// elements outside the block are written as they are in the A-inverse file.
TEST(HInverse, BlockIsTauGInverseLessOmegaA22Inverse) {
  Workdir dir;
  prepare(dir, "$TAU\n0.9\n$OMEGA\n0.7\n$OUT_AINVERSE\n1\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_NE(r.log.find(" Weight tau of inv_G                                  0.900000000000000 "),
            std::string::npos)
      << r.log;
  const SparseFile hinv = read_sparse(dir, "hinverse.txt");
  const SparseFile ainv = read_sparse(dir, "ainverse.txt");
  // No log-determinant of H with omega other than 1: tau and omega only.
  EXPECT_EQ(hinv.header, (std::vector<std::string>{"!TAU 0.9", "!OMEGA 0.7"}));
  const Dense gi = inverse(read_g(dir));
  const Dense a22i = inverse(block(tabular_a(), kGenotyped, kGenotyped));
  for (std::size_t i = 0; i < kAnimals.size(); ++i) {
    for (std::size_t j = 0; j < kAnimals.size(); ++j) {
      const auto gi_at = std::find(kGenotyped.begin(), kGenotyped.end(), kAnimals[i]);
      const auto gj_at = std::find(kGenotyped.begin(), kGenotyped.end(), kAnimals[j]);
      long double expected = 0.0L;
      if (gi_at != kGenotyped.end() && gj_at != kGenotyped.end()) {
        const auto gi_k = static_cast<std::size_t>(gi_at - kGenotyped.begin());
        const auto gj_k = static_cast<std::size_t>(gj_at - kGenotyped.begin());
        expected = 0.9L * gi[gi_k][gj_k] - 0.7L * a22i[gi_k][gj_k];
      }
      EXPECT_NEAR(static_cast<double>(hinv.m[i][j] - ainv.m[i][j]), static_cast<double>(expected),
                  1e-9)
          << "animals " << kAnimals[i] << ", " << kAnimals[j];
      if (expected == 0.0L) {
        EXPECT_EQ(hinv.m[i][j], ainv.m[i][j]);
      }
    }
  }
  // Records: A-inverse's outside the block, and the 21 of the block's lower triangle.
  std::size_t outside = 0;
  for (std::size_t i = 0; i < kAnimals.size(); ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const bool in_block =
          std::find(kGenotyped.begin(), kGenotyped.end(), kAnimals[i]) != kGenotyped.end() &&
          std::find(kGenotyped.begin(), kGenotyped.end(), kAnimals[j]) != kGenotyped.end();
      outside += !in_block && ainv.m[i][j] != 0.0L;
    }
  }
  EXPECT_EQ(hinv.records, outside + 21);
}

// The mixed-model equations of an animal model y = 1 mu + Z u + e with var(u) = H s2u: their
// solutions with the written H-inverse equal those with H inverted in the test.
TEST(HInverse, MixedModelSolutionsEqualThoseWithH) {
  Workdir dir;
  prepare(dir, "");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  // Records of genotyped and other animals, two of one animal.
  const std::vector<std::pair<std::int64_t, long double>> records = {
      {1, 10.2L}, {3, 11.5L}, {4, 9.1L},  {5, 12.3L},
      {5, 11.8L}, {6, 8.7L},  {8, 10.9L}, {10, 13.0L}};
  const long double lambda = 2.0L;  // s2e / s2u
  const auto solve = [&](const Dense& kinv) {
    const std::size_t n = kAnimals.size();
    Dense lhs = zeros(n + 1);
    std::vector<long double> rhs(n + 1, 0.0L);
    for (const auto& [id, y] : records) {
      const std::size_t a = place(id) + 1;
      lhs[0][0] += 1;
      lhs[0][a] += 1;
      lhs[a][0] += 1;
      lhs[a][a] += 1;
      rhs[0] += y;
      rhs[a] += y;
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) lhs[i + 1][j + 1] += lambda * kinv[i][j];
    }
    const Dense li = inverse(lhs);
    std::vector<long double> sol(n + 1, 0.0L);
    for (std::size_t i = 0; i <= n; ++i) {
      for (std::size_t j = 0; j <= n; ++j) sol[i] += li[i][j] * rhs[j];
    }
    return sol;
  };
  const std::vector<long double> with_file = solve(read_sparse(dir, "hinverse.txt").m);
  const std::vector<long double> with_h = solve(inverse(h_of(tabular_a(), read_g(dir))));
  for (std::size_t i = 0; i < with_h.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(with_file[i]), static_cast<double>(with_h[i]), 1e-9)
        << (i == 0 ? std::string("mu") : "animal " + std::to_string(kAnimals[i - 1]));
  }
}

// A genotyped animal without a pedigree line has no row in H-inverse: the run stops before G is
// made, naming it.
TEST(HInverse, GenotypedAnimalOutsideThePedigreeIsAnError) {
  Workdir dir;
  prepare(dir, "");
  dir.write("ped.dat", "7 5 6\n1 0 0\n2 0 0\n3 1 2\n4 1 2\n5 3 4\n6 0 2\n8 5 0\n9 0 0\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("genotyped animal X10 (new ID 10) has no line in the pedigree file"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.exists("hinverse.txt"));
  EXPECT_FALSE(dir.exists("exact.grm"));
}

}  // namespace
}  // namespace gm::e2e
