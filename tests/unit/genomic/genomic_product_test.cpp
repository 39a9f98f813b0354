/*
 * Checks that genomic_product forms G as M M' for 7 animals, with M prepared under the default
 * settings. The marker counts lie around product_block_columns(7), so the product runs over one,
 * two and three blocks of columns. Each entry is compared with a plain loop over M's columns and
 * must equal its mirror exactly.
 */
#include "genomic/genomic_product.hpp"

#include <gtest/gtest.h>

#include "../markers/genotype_fixtures.hpp"
#include "markers/allele_table.hpp"

namespace gm {
namespace {

using fixtures::m_by_rows;

// G over one, two and three blocks of columns equals the plain sum of products of M's rows, and
// is exactly symmetric.
TEST(GenomicProduct, EqualsMTimesMTransposed) {
  const std::int32_t block = product_block_columns(7);
  ASSERT_LT(block, 1100);
  for (const std::int32_t nloci0 : {40, block + 90, 2 * block + 90}) {
    SCOPED_TRACE(std::to_string(nloci0) + " markers");
    const GenotypeStore store = fixtures::random_code_store(7, nloci0, 11 + nloci0);
    const MapTable map = fixtures::plain_map(nloci0);
    const AlleleTable t = allele_frequencies(store, map, kSingle0001);
    Console console = Console::to_string();
    const MarkerScaling ms =
        prepare_marker_matrix(store, t, map, make_run_plan(Settings{}).markers, console);
    // At most 40 markers may drop out in preparation, so each count still reaches the block it is
    // meant to reach.
    ASSERT_GT(ms.nloci(), nloci0 - 40);
    Matrix g(7, 7, "gmatrix");
    genomic_product(store, ms, g);

    const std::vector<double> m = m_by_rows(store, ms);
    for (std::int64_t i = 0; i < 7; ++i) {
      for (std::int64_t k = 0; k < 7; ++k) {
        double sum = 0.0;
        // m holds M column-major with 7 rows: M(i, j) is at i + 7 j.
        for (std::int32_t j = 0; j < ms.nloci(); ++j) sum += m[i + 7 * j] * m[k + 7 * j];
        EXPECT_NEAR(g(i, k), sum, 1e-12) << "G(" << i << ", " << k << ")";
        EXPECT_EQ(g(i, k), g(k, i));
      }
    }
  }
}

}  // namespace
}  // namespace gm
