// Row blocks of a split run: contiguous, covering, never empty while there are rows enough, and
// of nearly equal element counts of the triangle they are cut from.

#include "linalg/part_rows.hpp"

#include <gtest/gtest.h>

namespace gm {
namespace {

std::int64_t elements(RowRange r, std::int64_t n, RowSpan span) {
  std::int64_t count = 0;
  for (std::int64_t i = r.first; i < r.end; ++i) {
    count += span == RowSpan::Upper ? n - i : span == RowSpan::Lower ? i + 1 : n;
  }
  return count;
}

TEST(PartRows, CoverEveryRowOnceWithNearlyEqualElementCounts) {
  for (const RowSpan span : {RowSpan::Upper, RowSpan::Lower, RowSpan::Both}) {
    for (const std::int64_t n : {1, 2, 5, 23, 1000}) {
      for (const std::int64_t k :
           {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{7}, n}) {
        if (k > n) continue;
        const std::int64_t total = elements({0, n}, n, span);
        std::int64_t next = 0;
        for (std::int64_t i = 1; i <= k; ++i) {
          const RowRange r = part_rows(n, k, i, span);
          ASSERT_EQ(r.first, next) << n << " rows, part " << i << " of " << k;
          ASSERT_GE(r.size(), 1) << n << " rows, part " << i << " of " << k;
          // A part is off its share by less than one row's elements, unless it had to keep a
          // row for each later part.
          if (k * 4 <= n) {
            EXPECT_LE(std::abs(elements(r, n, span) - total / k), n);
          }
          next = r.end;
        }
        EXPECT_EQ(next, n);
      }
    }
  }
}

TEST(PartRows, UpperPartsHoldMoreRowsTowardsTheEnd) {
  // 1000 rows in 4 parts of the upper triangle: the first part's rows are the longest.
  const RowRange first = part_rows(1000, 4, 1, RowSpan::Upper);
  const RowRange last = part_rows(1000, 4, 4, RowSpan::Upper);
  EXPECT_EQ(first.first, 0);
  EXPECT_LT(first.size(), 150);
  EXPECT_GT(last.size(), 450);
  EXPECT_EQ(last.end, 1000);
  // The lower triangle is the mirror image, to a row.
  EXPECT_NEAR(part_rows(1000, 4, 1, RowSpan::Lower).size(), last.size(), 1);
}

}  // namespace
}  // namespace gm
