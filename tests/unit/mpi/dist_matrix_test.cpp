// The block-cyclic layout and the collective steps on it against the same steps on the whole
// matrix: on one process the index arithmetic of several blocks, under mpirun the messages too.

#include "mpi/dist_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/layouts/whole_layout.hpp"
#include "genomic/adjust_g.hpp"
#include "linalg/cholesky.hpp"
#include "mpi/dist_matrix_ops.hpp"
#include "mpi/distributed_layout.hpp"
#include "test_grid.hpp"

namespace gm {
namespace {

using testing_support::test_grid;

TEST(GridShape, AsSquareAsTheProcessCountAllows) {
  const struct {
    int p, nprow, npcol;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 2}, {6, 2, 3}, {7, 1, 7}, {12, 3, 4}};
  for (const auto& c : cases) {
    int nprow = 0, npcol = 0;
    grid_shape(c.p, nprow, npcol);
    EXPECT_EQ(nprow, c.nprow) << c.p;
    EXPECT_EQ(npcol, c.npcol) << c.p;
  }
}

// A symmetric positive-definite n x n matrix with negative elements off the diagonal, the same on
// every process.
Matrix sample(std::int64_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix m(n, n);
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = 0; i <= j; ++i) m(i, j) = m(j, i) = u(random);
    m(j, j) = static_cast<double>(n) + u(random);
  }
  return m;
}

DistMatrix distribute(const Matrix& m, int nb) {
  DistMatrix d(test_grid(), m.rows(), nb, "test");
  for (std::int64_t j = 0; j < d.local_cols(); ++j) {
    for (std::int64_t i = 0; i < d.local_rows(); ++i)
      d.local(i, j) = m(d.global_row(i), d.global_col(j));
  }
  return d;
}

double relative(double a, double b) {
  return std::abs(a - b) / std::max(std::abs(b), 1e-300);
}

// Blocks of 1, 2 and 5 rows over 13 animals: one block per process row or column, several, and a
// last block cut short.
class Distributed : public ::testing::TestWithParam<int> {};

TEST_P(Distributed, SumsAndRowsAreThoseOfTheWholeMatrix) {
  const std::int64_t n = 13;
  const Matrix m = sample(n);
  const DistMatrix d = distribute(m, GetParam());
  const ProcessGrid& grid = test_grid();
  const std::vector<double> diag = diagonal(d, grid);
  for (std::int64_t i = 0; i < n; ++i) EXPECT_EQ(diag[static_cast<std::size_t>(i)], m(i, i));
  EXPECT_EQ(distributed_negatives(d, grid), count_negatives(m));
  for (const std::vector<std::int64_t>& rows :
       {std::vector<std::int64_t>{}, std::vector<std::int64_t>{0, 4, 5, 12}}) {
    const BlockMeans whole = block_means(m, rows), dist = distributed_means(d, diag, rows, grid);
    EXPECT_LT(relative(dist.diag, whole.diag), 1e-14);
    EXPECT_LT(relative(dist.offdiag, whole.offdiag), 1e-12);
  }
  const Matrix last = gather_block(d, grid, n - 5, 5);
  for (std::int64_t c = 0; c < 5; ++c) {
    for (std::int64_t r = 0; r < 5; ++r) EXPECT_EQ(last(r, c), m(n - 5 + r, n - 5 + c));
  }
  for (const std::int64_t r : {0, 6, 12}) {
    const std::vector<double> row = lower_row(d, grid, r);
    for (std::int64_t c = 0; c < n; ++c) EXPECT_EQ(row[static_cast<std::size_t>(c)], m(r, c));
  }
}

TEST_P(Distributed, FactorInverseAndDifferenceAgreeWithTheWholeMatrix) {
  const std::int64_t n = 13;
  const Matrix g = sample(n);
  Matrix a = sample(n);
  for (std::int64_t i = 0; i < n; ++i) a(i, i) += 1.0;
  WholeLayout whole(g, a);
  DistributedLayout dist(test_grid(), distribute(g, GetParam()), distribute(a, GetParam()));
  for (const Held h : {Held::G, Held::A11}) {
    EXPECT_LT(relative(dist.mean_diagonal(h), whole.mean_diagonal(h)), 1e-15);
    ASSERT_EQ(whole.factor(h), 0);
    ASSERT_EQ(dist.factor(h), 0);
    EXPECT_LT(relative(dist.log_determinant(h), whole.log_determinant(h)), 1e-13);
    EXPECT_LT(relative(dist.eigenvalue_bound(h), whole.eigenvalue_bound(h)), 1e-10);
    // The rows as they were, read from the lower triangle the factor leaves alone.
    for (const std::int64_t r : {0, 7, 12}) {
      const std::vector<double> w = whole.unfactored_row(h, r), d = dist.unfactored_row(h, r);
      for (std::int64_t c = 0; c < n; ++c) {
        if (c != r) {
          EXPECT_EQ(d[static_cast<std::size_t>(c)], w[static_cast<std::size_t>(c)]);
        }
      }
    }
    ASSERT_EQ(whole.invert(h), 0);
    ASSERT_EQ(dist.invert(h), 0);
  }
  dist.combine(1.5, 0.25);
  whole.combine(1.5, 0.25);
  const Matrix inverse = gather_block(dist.held_matrix(Held::G), test_grid(), 0, n);
  const Matrix difference = gather_block(dist.held_matrix(Held::A11), test_grid(), 0, n);
  for (std::int64_t c = 0; c < n; ++c) {
    for (std::int64_t r = 0; r < n; ++r) {
      EXPECT_NEAR(inverse(r, c), whole.g()(r, c), 1e-14);
      EXPECT_NEAR(difference(r, c), whole.a11()(r, c), 1e-14);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, Distributed, ::testing::Values(1, 2, 5));

}  // namespace
}  // namespace gm
