#include "linalg/part_rows.hpp"

#include <algorithm>

namespace gm {

namespace {

// Elements of rows 0 .. r - 1 that a part computes.
__int128 elements_before(std::int64_t n, std::int64_t r, RowSpan span) {
  const __int128 rr = r;
  switch (span) {
    case RowSpan::Upper:
      return rr * n - rr * (rr - 1) / 2;  // n + (n - 1) + ... + (n - r + 1)
    case RowSpan::Lower:
      return rr * (rr + 1) / 2;  // 1 + 2 + ... + r
    case RowSpan::Both:
      break;
  }
  return rr * n;
}

// The first row whose elements before it reach p / count of the whole.
std::int64_t balanced_boundary(std::int64_t n, std::int64_t count, std::int64_t p, RowSpan span) {
  const __int128 target = (elements_before(n, n, span) * p + count - 1) / count;
  std::int64_t lo = 0, hi = n;  // smallest r with elements_before(r) >= target
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (elements_before(n, mid, span) >= target) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

}  // namespace

RowRange span_columns(RowRange rows, std::int64_t n, RowSpan span) {
  switch (span) {
    case RowSpan::Upper:
      return {rows.first, n};
    case RowSpan::Lower:
      return {0, rows.end};
    case RowSpan::Both:
      break;
  }
  return {0, n};
}

RowRange part_rows(std::int64_t n, std::int64_t count, std::int64_t index, RowSpan span) {
  // The boundaries in order, each kept one row past the one before and one row per later part
  // short of the end (a single row may hold more than a part's share of the triangle), so that
  // every part gets a row when there are enough.
  std::int64_t first = 0;
  for (std::int64_t p = 1; p <= index; ++p) {
    const std::int64_t end = p == count
                                 ? n
                                 : (count > n ? balanced_boundary(n, count, p, span)
                                              : std::clamp(balanced_boundary(n, count, p, span),
                                                           first + 1, n - (count - p)));
    if (p == index) return {first, end};
    first = end;
  }
  return {first, first};
}

}  // namespace gm
