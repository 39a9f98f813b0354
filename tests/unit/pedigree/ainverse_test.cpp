#include "pedigree/ainverse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "../scratch_dir.hpp"
#include "pedigree/pedigree_index.hpp"
#include "shuffled_pedigree.hpp"

namespace gm {
namespace {

Pedigree pedigree_of(const std::string& name, const std::string& text) {
  static const testing_support::ScratchDir dir("gm_ainverse");
  return read_pedigree(dir.write(name, text));
}

// The dense A-inverse from its lower triangle, after checking the triangle's layout: columns
// ascending within a row and never above the row.
Matrix dense_of(const SparseLower& m) {
  const std::int64_t n = m.n();
  Matrix a(n, n, "ainverse");
  for (std::int64_t r = 0; r < n; ++r) {
    for (std::int64_t k = m.start[r]; k < m.start[r + 1]; ++k) {
      EXPECT_LE(m.col[k], r) << "row " << r;
      if (k > m.start[r]) {
        EXPECT_LT(m.col[k - 1], m.col[k]) << "row " << r;
      }
      EXPECT_NE(m.value[k], 0.0);
      a(r, m.col[k]) = a(m.col[k], r) = m.value[k];
    }
  }
  return a;
}

// A of the animals in the order of ids (the first line of each), from the tabular method.
Matrix a_in_order(const Pedigree& ped, const std::vector<std::int64_t>& ids) {
  const Matrix full = dense_a(ped);
  const auto row = first_rows(ped);
  const auto n = static_cast<std::int64_t>(ids.size());
  Matrix a(n, n, "a");
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) a(i, j) = full(row.at(ids[i]), row.at(ids[j]));
  }
  return a;
}

// The largest |(A-inverse A - I)(i, j)|.
double identity_error(const Matrix& ainv, const Matrix& a) {
  const std::int64_t n = a.rows();
  double worst = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (std::int64_t k = 0; k < n; ++k) sum += ainv(i, k) * a(k, j);
      worst = std::max(worst, std::abs(sum - (i == j ? 1.0 : 0.0)));
    }
  }
  return worst;
}

// log det of a symmetric positive definite matrix by an unpivoted Cholesky factorisation.
double log_determinant(Matrix a) {
  const std::int64_t n = a.rows();
  double sum = 0.0;
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t k = 0; k < j; ++k) {
      for (std::int64_t i = j; i < n; ++i) a(i, j) -= a(i, k) * a(j, k);
    }
    const double pivot = std::sqrt(a(j, j));
    sum += 2.0 * std::log(pivot);
    for (std::int64_t i = j; i < n; ++i) a(i, j) /= pivot;
  }
  return sum;
}

struct SmallPedigree {
  const char* name;
  const char* text;
  std::vector<std::int64_t> ids;  // the animals in ascending order of IDs
};

const SmallPedigree kSmall[] = {
    // Founders, full sibs and their inbred offspring (F = 0.25), and one with an unknown dam.
    {"inbred", "1 0 0\n2 0 0\n3 0 0\n4 1 2\n5 1 2\n6 4 5\n7 3 0\n", {1, 2, 3, 4, 5, 6, 7}},
    // Inbreeding over generations: a sire on his daughter and granddaughter, then their offspring.
    {"repeated_backcross", "1 0 0\n2 0 0\n3 1 2\n4 1 3\n5 1 4\n6 5 4\n", {1, 2, 3, 4, 5, 6}},
    // Only one parent known, sire or dam, at several depths.
    {"one_parent", "1 0 0\n2 1 0\n3 0 2\n4 3 0\n5 2 4\n", {1, 2, 3, 4, 5}},
    // Parents after their offspring, IDs neither contiguous nor in line order.
    {"parents_after",
     "60 40 50\n40 10 20\n50 10 20\n10 0 0\n20 0 0\n70 60 40\n",
     {10, 20, 40, 50, 60, 70}},
    // Parents that are no line's animal (99, 98) count as unknown; 0 as a dam too.
    {"parent_not_in_file", "5 99 0\n6 5 98\n7 6 5\n", {5, 6, 7}},
    // The same line twice: the repeat is passed over.
    {"repeated_line", "1 0 0\n2 0 0\n3 1 2\n3 1 2\n4 3 2\n", {1, 2, 3, 4}},
    // Both parents one animal (selfing), then its offspring on its parent.
    {"selfing", "1 0 0\n2 1 1\n3 2 1\n", {1, 2, 3}},
};

class SmallAInverse : public ::testing::TestWithParam<SmallPedigree> {};

TEST_P(SmallAInverse, TimesAIsIdentity) {
  const SmallPedigree& c = GetParam();
  const Pedigree ped = pedigree_of(std::string(c.name) + ".ped", c.text);
  const PedigreeAInverse p = pedigree_ainverse(ped);
  ASSERT_EQ(p.ids, c.ids);
  const Matrix a = a_in_order(ped, p.ids);
  EXPECT_LE(identity_error(dense_of(p.ainv.lower), a), 1e-12);
  EXPECT_NEAR(p.ainv.logdet_a(), log_determinant(a), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Pedigrees, SmallAInverse, ::testing::ValuesIn(kSmall),
                         [](const auto& info) { return std::string(info.param.name); });

// Henderson's rules by hand on the full-sib mating of "inbred": d = 1/2 for 4 and 5 (non-inbred
// parents), 1/2 - (0 + 0)/4 for 6 too, 3/4 for 7 (one parent, F = 0); F(6) = 1/4 shows only in
// the variances of its offspring, which it has none of.
TEST(AInverse, HendersonValuesByHand) {
  const Pedigree ped = pedigree_of("hand.ped", kSmall[0].text);
  const PedigreeAInverse p = pedigree_ainverse(ped);
  EXPECT_EQ(p.ainv.d, (std::vector<double>{1, 1, 1, 0.5, 0.5, 0.5, 0.75}));
  const Matrix m = dense_of(p.ainv.lower);
  const double third = 1.0 / 3.0;
  // Animal 1 (row 0): 1 + 1/(4 d4) + 1/(4 d5) = 2; with 2: 1/(4 d4) + 1/(4 d5) = 1.
  EXPECT_EQ(m(0, 0), 2.0);
  EXPECT_EQ(m(1, 0), 1.0);
  EXPECT_EQ(m(2, 2), 1.0 + third);    // 3: 1 + 1/(4 * 3/4)
  EXPECT_EQ(m(3, 3), 2.5);            // 4: 1/d4 + 1/(4 d6)
  EXPECT_EQ(m(3, 0), -1.0);           // 4 and its sire: -1/(2 d4)
  EXPECT_EQ(m(4, 3), 0.5);            // 4 and 5 mated: 1/(4 d6)
  EXPECT_EQ(m(5, 5), 2.0);            // 6: 1/d6
  EXPECT_EQ(m(6, 2), -2.0 * third);   // 7 and its sire: -1/(2 * 3/4)
  EXPECT_EQ(p.ainv.lower.nnz(), 16);  // 7 diagonals, 7 parent links, 2 matings
}

// A deep pedigree with few sires (inbred animals), unknown parents and lines shuffled: the
// product with A is the identity, and the values do not depend on the number of threads.
TEST(AInverse, DeepShuffledPedigree) {
  std::mt19937_64 rng(11);
  Pedigree ped;
  std::vector<std::int64_t> previous;
  std::int64_t next = 500;
  for (int g = 0; g < 12; ++g) {
    std::vector<std::int64_t> current;
    for (int k = 0; k < 40; ++k) {
      const std::int64_t id = next--;  // younger animals get smaller IDs
      std::int64_t s = 0, d = 0;
      if (!previous.empty()) {
        s = previous[rng() % 3];
        d = rng() % 10 == 0 ? 0 : previous[rng() % previous.size()];
      }
      ped.animal.push_back(id);
      ped.sire.push_back(s);
      ped.dam.push_back(d);
      current.push_back(id);
    }
    previous = current;
  }
  Pedigree shuffled = shuffled_pedigree(ped, rng);
  const PedigreeAInverse one = pedigree_ainverse(shuffled, 1);
  const PedigreeAInverse four = pedigree_ainverse(shuffled, 4);
  EXPECT_EQ(one.ainv.lower.col, four.ainv.lower.col);
  EXPECT_EQ(one.ainv.lower.value, four.ainv.lower.value);
  double max_f = 0.0;
  const Matrix a = a_in_order(shuffled, one.ids);
  for (std::int64_t i = 0; i < a.rows(); ++i) max_f = std::max(max_f, a(i, i) - 1.0);
  EXPECT_GT(max_f, 0.3);  // the case holds strongly inbred animals
  EXPECT_LE(identity_error(dense_of(one.ainv.lower), a), 1e-12);
}

// The parents' inbreeding by the live window (the A-inverse's budget) and by the sweeps and walks
// (no room for the window) on the shuffled deep pedigree: both give A-inverse times A = I, and
// the same elements to rounding.
TEST(AInverse, WindowAndSweepsAgree) {
  std::mt19937_64 rng(23);
  Pedigree ped;
  for (std::int64_t id = 1; id <= 40; ++id) {
    ped.animal.push_back(id);
    ped.sire.push_back(0);
    ped.dam.push_back(0);
  }
  for (std::int64_t id = 41; id <= 500; ++id) {
    const std::int64_t back = id - 40 - static_cast<std::int64_t>(rng() % 60);
    const std::int64_t first = std::max<std::int64_t>(1, back - 40);
    ped.animal.push_back(id);
    ped.sire.push_back(rng() % 20 == 0 ? 0 : first + static_cast<std::int64_t>(rng() % 4));
    ped.dam.push_back(first + static_cast<std::int64_t>(rng() % 40));
  }
  const Pedigree shuffled = shuffled_pedigree(ped, rng);
  InbreedingCounts window, sweeps;
  const PedigreeAInverse a = pedigree_ainverse(shuffled, 2, kAInverseWindowBudget, &window);
  const PedigreeAInverse b = pedigree_ainverse(shuffled, 2, 0, &sweeps);
  EXPECT_GT(window.windowed, 0);
  EXPECT_EQ(window.swept + window.walked, 0);
  EXPECT_EQ(sweeps.windowed, 0);
  EXPECT_GT(sweeps.swept + sweeps.walked, 0);
  ASSERT_EQ(a.ainv.lower.col, b.ainv.lower.col);
  double worst = 0.0;
  for (std::size_t k = 0; k < a.ainv.lower.value.size(); ++k) {
    worst = std::max(worst, std::abs(a.ainv.lower.value[k] - b.ainv.lower.value[k]));
  }
  EXPECT_LT(worst, 1e-12);
  const Matrix dense = a_in_order(shuffled, a.ids);
  double max_f = 0.0;
  for (std::int64_t i = 0; i < dense.rows(); ++i) max_f = std::max(max_f, dense(i, i) - 1.0);
  EXPECT_GT(max_f, 0.2);
  EXPECT_LE(identity_error(dense_of(a.ainv.lower), dense), 1e-12);
  EXPECT_LE(identity_error(dense_of(b.ainv.lower), dense), 1e-12);
}

TEST(AInverse, RejectsLoops) {
  EXPECT_THROW(ainverse({-1, 2, 1}, {-1, 0, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace gm
