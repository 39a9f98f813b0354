// The two halves of adjusting G: the statistics (from G, or from M without G) and the apply step
// on blocks of rows. The console text of the whole adjust phase is tested with the app.

#include "genomic/adjust_g.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../markers/genotype_fixtures.hpp"
#include "genomic/genomic_product.hpp"
#include "markers/allele_table.hpp"

namespace gm {
namespace {

class AdjustFromM : public ::testing::Test {
 protected:
  AdjustFromM() {
    const MapTable map = fixtures::plain_map(nloci0_);
    const AlleleTable t = allele_frequencies(store_, map, kSingle0001);
    Console console = Console::to_string();
    ms_ = prepare_marker_matrix(store_, t, map, make_run_plan(Settings{}).markers, console);
    g_ = Matrix(n_, n_, "gmatrix");
    genomic_product(store_, ms_, g_);
    ped_.a11 = Matrix(n_, n_);
    for (std::int64_t i = 0; i < n_; ++i) {
      for (std::int64_t j = 0; j < n_; ++j) ped_.a11(i, j) = i == j ? 1.0 + 0.01 * i : 0.125;
    }
    ped_.base_rows = {1, 4, 5, 9};
  }

  static constexpr std::int64_t n_ = 11;
  static constexpr std::int32_t nloci0_ = 700;  // more than one block of M's columns
  const GenotypeStore store_ = fixtures::random_code_store(n_, nloci0_, 5);
  MarkerScaling ms_;
  Matrix g_;
  PedigreeBlocks ped_;
};

// The diagonal of M M' and the means of G over a block come from M as they do from G.
TEST_F(AdjustFromM, StatisticsFromMAgreeWithG) {
  AdjustSettings a;
  a.agscale = AgScale::AllGenotyped;
  for (const std::vector<std::int64_t>& rows : {std::vector<std::int64_t>{}, ped_.base_rows}) {
    SCOPED_TRACE(rows.size());
    const GStats from_g = g_stats(g_, a, rows);
    const GStats from_m = g_stats_from_m(store_, ms_, a, rows);
    ASSERT_EQ(from_m.diag.size(), from_g.diag.size());
    for (std::size_t i = 0; i < from_g.diag.size(); ++i) {
      EXPECT_NEAR(from_m.diag[i], from_g.diag[i], 1e-12 * std::fabs(from_g.diag[i]));
    }
    EXPECT_NEAR(from_m.means.diag, from_g.means.diag, 1e-12);
    EXPECT_NEAR(from_m.means.offdiag, from_g.means.offdiag, 1e-12);
  }
}

// Every step on blocks of rows gives, bit for bit, what the steps give on the whole G.
TEST_F(AdjustFromM, RowBlocksGiveTheWholeResult) {
  AdjustSettings a;
  a.agscale = AgScale::BasePopulation;
  a.blend = true;
  a.p_amatrix = 0.3;
  a.add_diag = true;
  a.diag_add = 0.01;
  a.add_all = true;
  a.g_add = 0.2;
  a.rescale = true;
  a.diag_one = 1.0;
  const AdjustPlan plan = plan_adjustments(a, g_stats(g_, a, ped_.base_rows), &ped_);
  Matrix whole = g_;
  apply_adjustments(plan, whole.data(), n_, 0, n_, n_, &ped_);
  double diag = 0.0;
  for (std::int64_t i = 0; i < n_; ++i) diag += whole(i, i);
  EXPECT_NEAR(diag / n_, 1.0, 1e-14);

  for (const std::int64_t step : {1, 4, 7}) {
    SCOPED_TRACE(step);
    for (std::int64_t r0 = 0; r0 < n_; r0 += step) {
      const std::int64_t rows = std::min(step, n_ - r0);
      std::vector<double> block(static_cast<std::size_t>(rows * n_));
      for (std::int64_t j = 0; j < n_; ++j) {
        for (std::int64_t i = 0; i < rows; ++i) block[j * rows + i] = g_(r0 + i, j);
      }
      apply_adjustments(plan, block.data(), rows, r0, rows, n_, &ped_);
      for (std::int64_t j = 0; j < n_; ++j) {
        for (std::int64_t i = 0; i < rows; ++i) ASSERT_EQ(block[j * rows + i], whole(r0 + i, j));
      }
    }
  }
}

// The distributed run plans from statistics of A11 (its diagonal and block means) and applies the
// steps to square tiles of G and A11: the plan and every element are those of the whole G.
TEST_F(AdjustFromM, TilesAndStatisticsOfAGiveTheWholeResult) {
  AdjustSettings a;
  a.agscale = AgScale::BasePopulation;
  a.blend = true;
  a.p_amatrix = 0.4;
  a.add_diag = true;
  a.diag_add = 0.02;
  a.add_all = true;
  a.g_add = 0.1;
  a.rescale = true;
  a.diag_one = 1.0;
  const GStats stats = g_stats(g_, a, ped_.base_rows);
  const AdjustPlan plan = plan_adjustments(a, stats, &ped_);
  AStats as;
  as.nrows = static_cast<std::int64_t>(ped_.base_rows.size());
  as.means = block_means(ped_.a11, ped_.base_rows);
  for (std::int64_t i = 0; i < n_; ++i) as.diag.push_back(ped_.a11(i, i));
  const AdjustPlan from_stats = plan_adjustments(a, stats, &as);
  EXPECT_EQ(from_stats.mdiag, plan.mdiag);
  EXPECT_EQ(from_stats.regression.breg, plan.regression.breg);
  EXPECT_EQ(from_stats.regression.aint, plan.regression.aint);

  Matrix whole = g_;
  apply_adjustments(plan, whole.data(), n_, 0, n_, n_, &ped_);
  for (const std::int64_t nb : {1, 3, 4, 11}) {
    SCOPED_TRACE(nb);
    Matrix tiled = g_;
    for (std::int64_t c0 = 0; c0 < n_; c0 += nb) {
      for (std::int64_t r0 = 0; r0 < n_; r0 += nb) {
        apply_adjustments_tile(from_stats, &tiled(r0, c0), n_, r0, std::min(nb, n_ - r0), c0,
                               std::min(nb, n_ - c0), &ped_.a11(r0, c0), n_);
      }
    }
    for (std::int64_t j = 0; j < n_; ++j) {
      for (std::int64_t i = 0; i < n_; ++i) ASSERT_EQ(tiled(i, j), whole(i, j)) << i << "," << j;
    }
  }
}

// Too small a regression block is rejected from the statistics as from A11 itself.
TEST_F(AdjustFromM, StatisticsOfAWithOneBaseAnimalAreRejected) {
  AdjustSettings a;
  a.agscale = AgScale::BasePopulation;
  AStats as;
  as.nrows = 1;
  EXPECT_THROW(plan_adjustments(a, g_stats(g_, a, {3}), &as), Error);
}

// Every layout takes the regression block from these: with "$AGSCALE" 2 the base animals found,
// and when none is found an empty block that the plan rejects, never every row.
TEST_F(AdjustFromM, RegressionBlockIsTheBaseAnimalsFoundOrEveryRow) {
  AdjustSettings a;
  a.agscale = AgScale::BasePopulation;
  EXPECT_EQ(regression_rows(a.agscale, ped_.base_rows), ped_.base_rows);
  EXPECT_EQ(regression_count(a.agscale, ped_.base_rows, n_), 4);
  EXPECT_EQ(regression_members(ped_.base_rows, n_),
            (std::vector<char>{0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0}));
  PedigreeBlocks none{ped_.a11, {}};
  EXPECT_EQ(regression_count(a.agscale, regression_rows(a.agscale, none.base_rows), n_), 0);
  EXPECT_THROW(plan_adjustments(a, g_stats(g_, a, {}), &none), Error);
  a.agscale = AgScale::AllGenotyped;
  EXPECT_TRUE(regression_rows(a.agscale, ped_.base_rows).empty());
  EXPECT_EQ(regression_count(a.agscale, {}, n_), n_);
  EXPECT_EQ(regression_members({}, 3), (std::vector<char>{1, 1, 1}));
}

}  // namespace
}  // namespace gm
