#include "pedigree/a22_inverse.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "../pedigree_lines.hpp"
#include "linalg/cholesky.hpp"
#include "linalg/threads.hpp"
#include "shuffled_pedigree.hpp"

namespace gm {
namespace {

// The dense path: A22 from the tabular A, its Cholesky factor, log-determinant and inverse.
struct DenseA22Inverse {
  Matrix inverse;
  double logdet = 0.0;
};
DenseA22Inverse dense_path(const Pedigree& ped, const std::vector<std::int64_t>& idused) {
  DenseA22Inverse out{a11_from_dense(dense_a(ped), ped, idused)};
  EXPECT_EQ(cholesky_factor(out.inverse), 0);
  out.logdet = log_determinant_from_factor(out.inverse);
  EXPECT_EQ(cholesky_inverse(out.inverse), 0);
  fill_lower_from_upper(out.inverse);
  return out;
}

SparseA22Inverse sparse_path(const Pedigree& ped, const std::vector<std::int64_t>& idused) {
  std::optional<SparseA22Inverse> s = SparseA22Inverse::make(ped, idused, A22Path::Sparse);
  EXPECT_TRUE(s.has_value());
  return std::move(*s);
}

// max |a - b| / max |b|.
double relative_difference(const Matrix& a, const Matrix& b) {
  double diff = 0.0, scale = 0.0;
  for (std::int64_t k = 0; k < a.rows() * a.cols(); ++k) {
    diff = std::max(diff, std::abs(a.data()[k] - b.data()[k]));
    scale = std::max(scale, std::abs(b.data()[k]));
  }
  return diff / scale;
}

Pedigree pedigree_of(const std::vector<std::array<std::int64_t, 3>>& lines) {
  return pedigree_of_lines(lines);
}

struct Case {
  const char* name;
  Pedigree ped;
  std::vector<std::int64_t> genotyped;
};

// Small pedigrees of the kinds that break a Schur complement done wrong.
std::vector<Case> small_cases() {
  return {
      {"inbred",
       pedigree_of({{1, 0, 0}, {2, 0, 0}, {3, 1, 2}, {4, 1, 3}, {5, 3, 4}, {6, 4, 5}}),
       {6, 4, 5}},
      // 0 and an ID without a line of its own (99) are unknown parents.
      {"unknown parents",
       pedigree_of({{1, 0, 0}, {3, 1, 0}, {4, 99, 3}, {5, 4, 0}, {6, 5, 3}}),
       {4, 6}},
      {"parents after offspring",
       pedigree_of({{7, 5, 6}, {5, 3, 4}, {6, 3, 2}, {3, 1, 2}, {4, 1, 2}, {1, 0, 0}, {2, 0, 0}}),
       {7, 4}},
      // 8 is a founder, 500 no animal of the pedigree (an unrelated founder).
      {"no ancestors",
       pedigree_of({{1, 0, 0}, {2, 0, 0}, {3, 1, 2}, {8, 0, 0}, {9, 3, 2}}),
       {9, 8, 500}},
      {"genotyped ancestors",
       pedigree_of({{1, 0, 0}, {2, 0, 0}, {3, 1, 2}, {4, 3, 2}, {5, 3, 4}, {6, 1, 5}}),
       {1, 3, 5, 6}},
      {"all genotyped", pedigree_of({{1, 0, 0}, {2, 0, 0}, {3, 1, 2}}), {3, 2, 1}},
  };
}

TEST(SparseA22Inverse, EqualsTheDenseInverse) {
  for (const Case& c : small_cases()) {
    SCOPED_TRACE(c.name);
    const DenseA22Inverse d = dense_path(c.ped, c.genotyped);
    const SparseA22Inverse s = sparse_path(c.ped, c.genotyped);
    EXPECT_LE(relative_difference(s.whole(), d.inverse), 1e-13);
    EXPECT_NEAR(s.log_determinant(), d.logdet, 1e-13);
  }
}

// A22 and its inverse in long double (Gauss-Jordan with partial pivoting) on the inbred case:
// both paths are within a few units of rounding of it.
TEST(SparseA22Inverse, MatchesExtendedPrecision) {
  const Case c = small_cases()[0];
  const Matrix a22 = a11_from_dense(dense_a(c.ped), c.ped, c.genotyped);
  const int n = static_cast<int>(a22.rows());
  std::vector<std::vector<long double>> m(n, std::vector<long double>(2 * n, 0.0L));
  // A22 by the tabular method is exact here (sums of powers of 1/2 in few bits).
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) m[i][j] = a22(i, j);
    m[i][n + i] = 1.0L;
  }
  long double logdet = 0.0L;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(m[i][k]) > std::fabs(m[p][k])) p = i;
    }
    std::swap(m[k], m[p]);
    logdet += std::log(std::fabs(m[k][k]));
    const long double pivot = m[k][k];
    for (int j = 0; j < 2 * n; ++j) m[k][j] /= pivot;
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const long double f = m[i][k];
      for (int j = 0; j < 2 * n; ++j) m[i][j] -= f * m[k][j];
    }
  }
  const SparseA22Inverse s = sparse_path(c.ped, c.genotyped);
  const Matrix sparse = s.whole();
  const Matrix dense = dense_path(c.ped, c.genotyped).inverse;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const long double ref = m[i][n + j];
      EXPECT_LE(std::fabs(sparse(i, j) - ref), 1e-14L * std::fabs(ref) + 1e-15L) << i << " " << j;
      EXPECT_LE(std::fabs(dense(i, j) - ref), 1e-14L * std::fabs(ref) + 1e-15L) << i << " " << j;
    }
  }
  EXPECT_NEAR(s.log_determinant(), static_cast<double>(logdet), 1e-14);
}

// A deep pedigree with few sires (inbreeding), unknown dams, shuffled lines and genotyped animals
// in every generation: equal to the dense inverse within 1e-10, and the same numbers whatever the
// threads and the blocks of columns asked for.
TEST(SparseA22Inverse, DeepPedigreeAnyThreadsAndBlocks) {
  std::mt19937_64 rng(5);
  Pedigree ped;
  std::vector<std::int64_t> previous, genotyped;
  std::int64_t next = 1;
  for (int g = 0; g < 10; ++g) {
    std::vector<std::int64_t> current;
    for (int k = 0; k < 40; ++k) {
      const std::int64_t id = next++;
      std::int64_t s = 0, d = 0;
      if (!previous.empty()) {
        s = previous[rng() % 4];
        d = rng() % 8 == 0 ? 0 : previous[rng() % previous.size()];
      }
      ped.animal.push_back(id);
      ped.sire.push_back(s);
      ped.dam.push_back(d);
      current.push_back(id);
      if (rng() % 4 == 0 || g == 9) genotyped.push_back(id);
    }
    previous = current;
  }
  std::shuffle(genotyped.begin(), genotyped.end(), rng);
  const Pedigree shuffled = shuffled_pedigree(ped, rng);
  const DenseA22Inverse d = dense_path(shuffled, genotyped);
  set_threads(1);
  const Matrix one = sparse_path(shuffled, genotyped).whole();
  set_threads(3);
  const SparseA22Inverse s = sparse_path(shuffled, genotyped);
  const Matrix three = s.whole();
  set_threads(0);
  EXPECT_LE(relative_difference(one, d.inverse), 1e-10);
  EXPECT_NEAR(s.log_determinant(), d.logdet, 1e-10 * std::abs(d.logdet));
  EXPECT_EQ(one.data()[0], three.data()[0]);
  const std::int64_t n = s.n();
  std::vector<double> block(static_cast<std::size_t>(n * 7));
  for (std::int64_t c0 = 0; c0 < n; c0 += 7) {
    const std::int64_t c1 = std::min(n, c0 + 7);
    s.columns(c0, c1, block.data());
    for (std::int64_t k = 0; k < n * (c1 - c0); ++k) {
      ASSERT_EQ(block[k], one.data()[c0 * n + k]) << "column block at " << c0;
      ASSERT_EQ(three.data()[c0 * n + k], one.data()[c0 * n + k]);
    }
  }
}

// 3,000 offspring of 3,000 pairs of unrelated founders: A22 = I, log det A22 = 0 exactly, as
// log det A (3,000 x log 1/2) plus log det A^11 (3,000 x log 2). Summed in double, the rounding of
// the thousands of equal terms would leave about 3e-10.
TEST(SparseA22Inverse, LogDeterminantOfManyEqualTerms) {
  Pedigree ped;
  std::vector<std::int64_t> genotyped;
  for (std::int64_t f = 0; f < 3000; ++f) {
    const std::int64_t s = 3 * f + 1, d = 3 * f + 2, o = 3 * f + 3;
    ped.animal.insert(ped.animal.end(), {s, d, o});
    ped.sire.insert(ped.sire.end(), {0, 0, s});
    ped.dam.insert(ped.dam.end(), {0, 0, d});
    genotyped.push_back(o);
  }
  const SparseA22Inverse s = sparse_path(ped, genotyped);
  EXPECT_NEAR(s.log_determinant(), 0.0, 1e-12);
  std::vector<double> col(3000);
  s.columns(1234, 1235, col.data());
  for (std::int64_t i = 0; i < 3000; ++i) EXPECT_NEAR(col[i], i == 1234 ? 1.0 : 0.0, 1e-15);
}

// A used animal listed twice makes A22 singular: the sparse path leaves it to the dense one,
// which names the animals.
TEST(SparseA22Inverse, LeavesSingularA22ToTheDensePath) {
  const Pedigree ped = pedigree_of({{1, 0, 0}, {2, 0, 0}, {3, 1, 2}});
  EXPECT_FALSE(SparseA22Inverse::make(ped, {3, 1, 3}, A22Path::Sparse).has_value());
  EXPECT_FALSE(SparseA22Inverse::make(ped, {3, 500, 500}, A22Path::Sparse).has_value());
}

}  // namespace
}  // namespace gm
