#include "output/sparse_files.hpp"

#include <gtest/gtest.h>

#include "../scratch_dir.hpp"

namespace gm {
namespace {

// A sparse lower triangle of 4 rows and a dense 2 x 2 block at rows 3 and 1 (given in that order):
// the block's elements go to (3, 3), (3, 1), (1, 1), each sparse element there added once, the
// others as they are; rows and columns sorted, the qualifiers after "!LDET".
TEST(SparseFile, DenseBlockAddedAtItsPlacesInOrder) {
  testing_support::ScratchDir scratch("gm_sparse_files");
  SparseLower m;
  // (0,0) 1; (1,0) -0.5, (1,1) 2; (2,2) 3; (3,0) 0.25, (3,2) -1, (3,3) 4.
  m.start = {0, 1, 3, 4, 7};
  m.col = {0, 0, 1, 2, 0, 2, 3};
  m.value = {1, -0.5, 2, 3, 0.25, -1, 4};
  const std::vector<std::int64_t> ids = {10, 20, 30, 40};
  const std::vector<std::int32_t> at = {3, 1};
  // Block row 0 is animal 40, row 1 animal 20.
  const double rows[2][2] = {{0.5, 0.125}, {0.125, -0.75}};
  std::vector<std::int64_t> asked;
  const DenseBlock block{.at = &at, .row = [&](std::int64_t k) {
                           asked.push_back(k);
                           return rows[k];
                         }};
  const std::string path = scratch.path("h.txt");
  write_sparse_lower(path, m, ids, 1.5, {{"TAU", 1}, {"OMEGA", 0.5}}, &block);
  EXPECT_EQ(testing_support::ScratchDir::read(path),
            "!LDET 1.5\n!TAU 1\n!OMEGA 0.5\n"
            "10 10 1\n"
            "20 10 -0.5\n20 20 1.25\n"
            "30 30 3\n"
            "40 10 0.25\n40 20 0.125\n40 30 -1\n40 40 4.5\n");
  // In the order of the rows' places.
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 0}));
}

}  // namespace
}  // namespace gm
