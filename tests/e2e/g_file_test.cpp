// G from the genotypes, computed here straight from the formula, against the G file of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "harness.hpp"

namespace gm::e2e {
namespace {

using Genotypes = std::vector<std::vector<int>>;  // animal x marker, -1 = missing

// G(i,k) = r(i) r(k) sum_j (x_ij - 2p_j)(x_kj - 2p_j) / sum 2pq, a missing x being 2p,
// r(i) = sqrt(sum2pq / (sum2pq - sum of 2pq over the missing markers of i)), then 0.01 on the
// diagonal (the single-precision constant).
std::vector<std::vector<double>> expected_g(const Genotypes& x, const std::vector<bool>& in_map) {
  const std::size_t n = x.size(), nm = x[0].size();
  std::vector<double> p(nm, 0.0);
  std::vector<bool> used(nm, false);
  for (std::size_t j = 0; j < nm; ++j) {
    double s = 0;
    int c = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i][j] >= 0) s += x[i][j], ++c;
    }
    p[j] = c ? s / (2.0 * c) : 0.0;
    const double minmaf = static_cast<double>(0.001f);
    used[j] = in_map[j] && p[j] >= minmaf && 1 - p[j] >= minmaf;
  }
  double sum2pq = 0;
  for (std::size_t j = 0; j < nm; ++j) {
    if (used[j]) sum2pq += 2 * p[j] * (1 - p[j]);
  }
  std::vector<double> r(n);
  for (std::size_t i = 0; i < n; ++i) {
    double miss = 0;
    for (std::size_t j = 0; j < nm; ++j) {
      if (used[j] && x[i][j] < 0) miss += 2 * p[j] * (1 - p[j]);
    }
    r[i] = std::sqrt(sum2pq / (sum2pq - miss));
  }
  std::vector<std::vector<double>> g(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      double s = 0;
      for (std::size_t j = 0; j < nm; ++j) {
        if (!used[j]) continue;
        const double xi = x[i][j] < 0 ? 2 * p[j] : x[i][j];
        const double xk = x[k][j] < 0 ? 2 * p[j] : x[k][j];
        s += (xi - 2 * p[j]) * (xk - 2 * p[j]);
      }
      g[i][k] = r[i] * r[k] * s / sum2pq + (i == k ? static_cast<double>(0.01f) : 0.0);
    }
  }
  return g;
}

TEST(GFile, MatchesTheFormulaWithMissingGenotypes) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat",
            read_file(test_data("e2e/small/par.dat")) + "$OUT_GMATRIX\n1\n$OUT_G_NXN\n1\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  // The two files are asked for without names: written under the default names, with a warning.
  EXPECT_EQ(r.err,
            "gmatrix: warning: \"$OUT_GMATRIX\" asks for a file that no \"$GMATRIXFILE\" names; "
            "it is written as \"gmatrix file not availbale\"\n"
            "gmatrix: warning: \"$OUT_G_NXN\" asks for a file that no \"$G_NXNFILE\" names; it "
            "is written as \"g_nxn file not availbale\"\n");

  // The used animals of the fixture (A6 has use code 0), missing code 9; m10 has map code 0.
  std::map<std::string, std::int64_t> ids;
  Genotypes x;
  std::vector<std::int64_t> idnum;
  std::istringstream id_file(read_file(test_data("e2e/small/id.dat")));
  for (std::string name; id_file >> name;) {
    std::int64_t id, code;
    id_file >> id >> code;
    if (code >= 1) ids[name] = id;
  }
  std::istringstream marker_file(read_file(test_data("e2e/small/marker.dat")));
  for (std::string line; std::getline(marker_file, line);) {
    std::istringstream items(line);
    std::string name;
    items >> name;
    if (!ids.count(name)) continue;
    std::vector<int> row;
    for (int v; items >> v;) row.push_back(v == 9 ? -1 : v);
    x.push_back(row);
    idnum.push_back(ids[name]);
  }
  std::vector<bool> in_map(x[0].size(), true);
  in_map.back() = false;
  const auto g = expected_g(x, in_map);
  const std::size_t n = x.size();

  // Triangular file: id i, id j, G(i,j) for j >= i, row by row.
  const std::vector<std::string> t = tokens(dir.read("gmatrix file not availbale"));
  ASSERT_EQ(t.size(), 3 * n * (n + 1) / 2);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j, k += 3) {
      EXPECT_EQ(std::stoll(t[k]), idnum[i]);
      EXPECT_EQ(std::stoll(t[k + 1]), idnum[j]);
      EXPECT_NEAR(std::stod(t[k + 2]), g[i][j], 1e-13 * (1 + std::fabs(g[i][j]))) << i << "," << j;
    }
  }
  // Square file: id, then the row.
  const std::vector<std::string> sq = tokens(dir.read("g_nxn file not availbale"));
  ASSERT_EQ(sq.size(), n * (n + 1));
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(std::stoll(sq[i * (n + 1)]), idnum[i]);
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_NEAR(std::stod(sq[i * (n + 1) + 1 + j]), g[i][j], 1e-13 * (1 + std::fabs(g[i][j])));
    }
  }
}

TEST(MFile, HoldsTheMatrixWhoseProductIsG) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat",
            read_file(test_data("e2e/small/par.dat")) + "$OUT_M\n1\n$OUT_G_NXN\n1\n$DIAG_ADD\n0\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  constexpr std::size_t n = 6, loci = 7;  // used animals and used markers of the fixture
  const std::string text = dir.read("Mmatrix file not availbale");
  // A record of an ID and 7 values: the ID and 2 values, then lines of 3 values.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(n * 3));
  const std::vector<std::string> m = tokens(text);
  const std::vector<std::string> g = tokens(dir.read("g_nxn file not availbale"));
  ASSERT_EQ(m.size(), n * (1 + loci));
  ASSERT_EQ(g.size(), n * (1 + n));
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(m[i * (1 + loci)], g[i * (1 + n)]);
    for (std::size_t k = 0; k < n; ++k) {
      double s = 0;
      for (std::size_t j = 0; j < loci; ++j) {
        s += std::stod(m[i * (1 + loci) + 1 + j]) * std::stod(m[k * (1 + loci) + 1 + j]);
      }
      EXPECT_NEAR(s, std::stod(g[i * (1 + n) + 1 + k]), 1e-13);
    }
  }
}

}  // namespace
}  // namespace gm::e2e
