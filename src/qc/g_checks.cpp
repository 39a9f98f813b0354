/*
 * Computes each animal's typed share of G's diagonal and the statistics of the G checks: the
 * diagonal and its outliers, near-duplicate pairs, the off-diagonal histogram and, with A22, the
 * regressions, correlation and scatter of G against A22. g_checks walks the upper triangle twice
 * through over_column_blocks. The first pass fills one BlockResult per block with ranges, shifted
 * PairSums and duplicates, and these are merged in block order. The second pass bins every pair
 * using the ranges from that merge, so it must run after it. Each block writes only its own slot,
 * so the threads share no mutable state.
 */
#include "qc/g_checks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace gm {

namespace {

// Columns per block of a pass: the blocks' partial results are combined in block order.
constexpr std::int64_t kBlockColumns = 64;

// Sums of x, y, x^2, y^2 and xy over pairs, each value taken from a shift near the data (the
// first pair's values), so that the variances are not lost in the cancellation of large sums.
struct PairSums {
  // n counts the pairs added; the centred sums divide by it and give 0 when it is 0, so an empty
  // PairSums (a block without A22) merges harmlessly.
  std::int64_t n = 0;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  void add(double x, double y) {
    ++n;
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  // Merging just adds the fields, which is valid because every block shifts by the same (a0, g0);
  // the order of merging changes the rounding, so callers merge in block order.
  void add(const PairSums& o) {
    n += o.n;
    sx += o.sx;
    sy += o.sy;
    sxx += o.sxx;
    syy += o.syy;
    sxy += o.sxy;
  }
  // Centred sums of squares and products.
  double cxx() const { return n > 0 ? sxx - sx * sx / static_cast<double>(n) : 0.0; }
  double cyy() const { return n > 0 ? syy - sy * sy / static_cast<double>(n) : 0.0; }
  double cxy() const { return n > 0 ? sxy - sx * sy / static_cast<double>(n) : 0.0; }
};

// y on x: slope and intercept (not computed when x does not vary), with x and y shifted by x0, y0.
void regression(const PairSums& s, double x0, double y0, double& slope, double& intercept) {
  // Both outputs start as kNotComputed; !(cxx > 0) also rejects NaN, so fewer than two pairs, a
  // constant x or non-finite sums leave them so.
  slope = intercept = kNotComputed;
  if (s.n < 2 || !(s.cxx() > 0.0)) return;
  const double n = static_cast<double>(s.n);
  slope = s.cxy() / s.cxx();
  // The shifted means get their shifts back: x0 = 0.5 and sx / n = 0.1 give a true mean of 0.6;
  // the slope needs no shift because centring removes it.
  intercept = (y0 + s.sy / n) - slope * (x0 + s.sx / n);
}

// One column block's partial results; the ranges start at plus or minus infinity, so a block with
// no pairs leaves the merged minimum and maximum unchanged.
struct BlockResult {
  double gmin = std::numeric_limits<double>::infinity();
  double gmax = -std::numeric_limits<double>::infinity();
  double amin = std::numeric_limits<double>::infinity();
  double amax = -std::numeric_limits<double>::infinity();
  // off takes every pair when A22 is given, related only those with A22 at least kRelatedA22; both
  // are shifted by (a0, g0).
  PairSums off, related;
  double gsum = 0.0, asum = 0.0;  // unshifted, for the means
  std::vector<DuplicatePair> duplicates;
};

// Runs block(b) for the blocks of kBlockColumns columns of an n x n matrix on the program's
// threads; blocks are handed out in turn, the later (longer) columns first.
template <class F>
void over_column_blocks(std::int64_t n, F&& block) {
  // For example n = 130 gives 3 blocks: columns 0-63, 64-127 and 128-129.
  const std::int64_t nblocks = (n + kBlockColumns - 1) / kBlockColumns;
#pragma omp parallel for schedule(dynamic, 1)
  // Block nblocks - 1 - k is handed out k-th, so the blocks with the longest columns start first;
  // dynamic scheduling with chunk 1 evens out the unequal work.
  for (std::int64_t k = 0; k < nblocks; ++k) block(nblocks - 1 - k);
}

// Maps v onto nbins equal bins over [lo, hi]; an empty or NaN range puts everything in bin 0. With
// lo 0, hi 1 and 50 bins, v = 0.5 gives 25, and v = hi gives 50, clamped to 49.
std::int64_t bin_of(double v, double lo, double hi, std::int32_t nbins) {
  if (!(hi > lo)) return 0;
  const auto b = static_cast<std::int64_t>((v - lo) / (hi - lo) * nbins);
  return std::clamp<std::int64_t>(b, 0, nbins - 1);
}

}  // namespace

std::vector<double> typed_shares(const GenotypeStore& store, const MarkerScaling& ms) {
  const std::int32_t nloci = ms.nloci();
  std::vector<double> w(static_cast<std::size_t>(nloci));
  double total = 0.0;
  for (std::int32_t j = 0; j < nloci; ++j) {
    // The weight of marker j is freqtemp times the square of colfactor.
    w[j] = ms.freqtemp[j] * ms.colfactor[j] * ms.colfactor[j];
    total += w[j];
  }
  std::vector<double> shares(static_cast<std::size_t>(store.nanimals), 1.0);
  // A zero, negative or NaN total leaves every share at 1, so the correlations become plain G_ij /
  // sqrt(G_ii G_jj).
  if (!(total > 0.0)) return shares;
  if (store.datatype == 2) {
    // Packed columns over stretches of animals (whole bytes of every column) per task; each animal
    // adds its missing weights in column order.
    constexpr std::int64_t kAnimals = 4096;
    const std::int64_t n = store.nanimals;
    const std::int64_t nchunks = (n + kAnimals - 1) / kAnimals;
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t c = 0; c < nchunks; ++c) {
      // kAnimals is a multiple of 4, so each chunk starts on a whole byte of the packed column (i0
      // / 4), and no two tasks write the same shares.
      const std::int64_t i0 = c * kAnimals, i1 = std::min(n, i0 + kAnimals);
      std::vector<double> missing(static_cast<std::size_t>(i1 - i0), 0.0);
      for (std::int32_t j = 0; j < nloci; ++j) {
        const double wj = w[j];
        // The callback's index counts from the chunk's first animal, which is why missing is
        // indexed from 0.
        packed::for_missing(store.column(ms.locus[j]) + i0 / 4, i1 - i0,
                            [&](std::int64_t i) { missing[static_cast<std::size_t>(i)] += wj; });
      }
      for (std::int64_t i = i0; i < i1; ++i) {
        // Missing 0.4 of a total of 1.0 gives 0.6; the clamp keeps rounding from pushing an animal
        // missing almost everywhere below 0.
        shares[i] = std::max(0.0, (total - missing[static_cast<std::size_t>(i - i0)]) / total);
      }
    }
    return shares;
  }
#pragma omp parallel for schedule(dynamic, 16)
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    double missing = 0.0;
    for (std::int32_t j = 0; j < nloci; ++j) {
      if (store.missing_at(i, ms.locus[j])) missing += w[j];
    }
    shares[i] = std::max(0.0, (total - missing) / total);
  }
  return shares;
}

GCheckStats g_checks(const Matrix& g, const Matrix* a22, const GCheckLimits& limits,
                     const std::vector<double>& shares) {
  const std::int64_t n = g.rows();
  GCheckStats st;
  st.diagonal.resize(static_cast<std::size_t>(n));
  double sum = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    st.diagonal[static_cast<std::size_t>(i)] = g(i, i);
    sum += g(i, i);
  }
  st.trace = sum;
  // An empty G gives a mean of kNotComputed; the SD of 0 below then skips the outlier search.
  st.mean_diag = n > 0 ? sum / static_cast<double>(n) : kNotComputed;
  double ss = 0.0;
  for (const double d : st.diagonal) ss += (d - st.mean_diag) * (d - st.mean_diag);
  // This is the sample SD with n - 1; one animal or an all-equal diagonal gives 0 and therefore no
  // outliers.
  st.sd_diag = n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : 0.0;
  if (st.sd_diag > 0.0) {
    for (std::int64_t i = 0; i < n; ++i) {
      const double sds = (g(i, i) - st.mean_diag) / st.sd_diag;
      if (std::fabs(sds) > limits.gdiag_sd) {
        st.outliers.push_back({i, g(i, i), sds, a22 ? (*a22)(i, i) : kNotComputed});
      }
    }
    // Sorted by distance from the mean, largest first; the stable sort keeps row order among ties.
    std::stable_sort(st.outliers.begin(), st.outliers.end(),
                     [](const DiagonalOutlier& x, const DiagonalOutlier& y) {
                       return std::fabs(x.sds) > std::fabs(y.sds);
                     });
  }

  // 1 / sqrt(G_ii t_i), so that G_ij isd_i isd_j = G_ij / sqrt(G_ii t_j G_jj t_i); 0 where that
  // is not positive, whose correlations are then never listed.
  std::vector<double> isd(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    // With t = 0.6 for both animals and G_ii = G_jj = 1, a duplicate with G_ij = 0.6 gets 0.6 /
    // sqrt(0.6 * 0.6) = 1.0.
    const double d = g(i, i) * (shares.empty() ? 1.0 : shares[i]);
    isd[i] = d > 0.0 ? 1.0 / std::sqrt(d) : 0.0;
  }
  // The first pair's values are the shift of every PairSums, and regression adds them back; both
  // are 0 when there is no pair.
  const double g0 = n > 1 ? g(0, 1) : 0.0;
  const double a0 = n > 1 && a22 ? (*a22)(0, 1) : 0.0;

  // First pass: ranges, sums and duplicates.
  const std::int64_t nblocks = (n + kBlockColumns - 1) / kBlockColumns;
  std::vector<BlockResult> blocks(static_cast<std::size_t>(nblocks));
  over_column_blocks(n, [&](std::int64_t b) {
    BlockResult& r = blocks[static_cast<std::size_t>(b)];
    const std::int64_t j1 = std::min(n, (b + 1) * kBlockColumns);
    for (std::int64_t j = b * kBlockColumns; j < j1; ++j) {
      // Column j starts at j * n in column-major order, and its rows 0 .. j-1 lie above the
      // diagonal.
      const double* gc = g.data() + j * n;
      const double* ac = a22 ? a22->data() + j * n : nullptr;
      const double isdj = isd[j];
      double gsum = 0.0, asum = 0.0;
      for (std::int64_t i = 0; i < j; ++i) {
        const double v = gc[i];
        gsum += v;
        r.gmin = std::min(r.gmin, v);
        r.gmax = std::max(r.gmax, v);
        const double corr = v * isd[i] * isdj;
        // Pairs are listed with row1 = i < row2 = j.
        if (corr > limits.max_gcorr) r.duplicates.push_back({i, j, v, corr});
        if (ac) {
          const double a = ac[i];
          asum += a;
          r.amin = std::min(r.amin, a);
          r.amax = std::max(r.amax, a);
          r.off.add(a - a0, v - g0);
          if (a >= kRelatedA22) r.related.add(a - a0, v - g0);
        }
      }
      r.gsum += gsum;
      r.asum += asum;
    }
  });
  BlockResult all;
  // Merging in block order rather than completion order keeps the floating-point sums the same for
  // any thread count.
  for (BlockResult& r : blocks) {
    all.gmin = std::min(all.gmin, r.gmin);
    all.gmax = std::max(all.gmax, r.gmax);
    all.amin = std::min(all.amin, r.amin);
    all.amax = std::max(all.amax, r.amax);
    all.off.add(r.off);
    all.related.add(r.related);
    all.gsum += r.gsum;
    all.asum += r.asum;
    all.duplicates.insert(all.duplicates.end(), r.duplicates.begin(), r.duplicates.end());
  }
  // Highest correlation first; equal correlations fall back to row1 and then row2, so the order is
  // fully determined.
  std::stable_sort(all.duplicates.begin(), all.duplicates.end(),
                   [](const DuplicatePair& x, const DuplicatePair& y) {
                     if (x.correlation != y.correlation) return x.correlation > y.correlation;
                     return x.row1 != y.row1 ? x.row1 < y.row1 : x.row2 < y.row2;
                   });
  st.duplicates = std::move(all.duplicates);

  // Counts the pairs above the diagonal: n = 4 gives 6. For n of at most 1 this is 0, and the
  // histogram, off-diagonal means and scatter stay unfilled.
  const std::int64_t noff = n * (n - 1) / 2;
  if (noff > 0) {
    st.off_diagonal.lo = all.gmin;
    st.off_diagonal.hi = all.gmax;
    st.off_diagonal.counts.assign(kGHistogramBins, 0);
  }
  std::optional<GA22Comparison> cmp;
  if (a22) {
    cmp.emplace();
    double asum = 0.0;
    for (std::int64_t i = 0; i < n; ++i) asum += (*a22)(i, i);
    cmp->g_mean_diag = st.mean_diag;
    cmp->a_mean_diag = n > 0 ? asum / static_cast<double>(n) : kNotComputed;
    cmp->g_mean_off = noff > 0 ? all.gsum / static_cast<double>(noff) : kNotComputed;
    cmp->a_mean_off = noff > 0 ? all.asum / static_cast<double>(noff) : kNotComputed;
    regression(all.off, a0, g0, cmp->slope_off, cmp->intercept_off);
    PairSums diag;
    // The diagonal regression uses its own shift, the first diagonal elements of A22 and G.
    const double ad0 = n > 0 ? (*a22)(0, 0) : 0.0, gd0 = n > 0 ? g(0, 0) : 0.0;
    for (std::int64_t i = 0; i < n; ++i) diag.add((*a22)(i, i) - ad0, g(i, i) - gd0);
    regression(diag, ad0, gd0, cmp->slope_diag, cmp->intercept_diag);
    cmp->related_pairs = all.related.n;
    const double cxx = all.related.cxx(), cyy = all.related.cyy();
    // The correlation is set only with at least two related pairs and spread in both A22 and G.
    if (all.related.n >= 2 && cxx > 0.0 && cyy > 0.0) {
      cmp->correlation = all.related.cxy() / std::sqrt(cxx * cyy);
    }
    if (noff > 0) {
      Grid2d& s = cmp->scatter;
      s.x0 = all.amin;
      s.x1 = all.amax;
      s.y0 = all.gmin;
      s.y1 = all.gmax;
      s.nx = s.ny = kScatterCells;
      // The grid has nx by ny cells, stored row by row of G's bins (index y * nx + x).
      s.counts.assign(static_cast<std::size_t>(kScatterCells) * kScatterCells, 0);
    }
  }

  // Second pass: the histogram and the scatter over the ranges of the first.
  if (noff > 0) {
    struct Counts {
      std::vector<std::int64_t> hist, grid;
    };
    std::vector<Counts> counts(static_cast<std::size_t>(nblocks));
    const Histogram& h = st.off_diagonal;
    over_column_blocks(n, [&](std::int64_t b) {
      Counts& c = counts[static_cast<std::size_t>(b)];
      // Each block counts into its own vectors, and these are merged below; the counts are
      // integers, so the result is exact.
      c.hist.assign(kGHistogramBins, 0);
      if (cmp) c.grid.assign(static_cast<std::size_t>(kScatterCells) * kScatterCells, 0);
      const std::int64_t j1 = std::min(n, (b + 1) * kBlockColumns);
      for (std::int64_t j = b * kBlockColumns; j < j1; ++j) {
        const double* gc = g.data() + j * n;
        for (std::int64_t i = 0; i < j; ++i) ++c.hist[bin_of(gc[i], h.lo, h.hi, kGHistogramBins)];
        if (!cmp) continue;
        const Grid2d& s = cmp->scatter;
        const double* ac = a22->data() + j * n;
        for (std::int64_t i = 0; i < j; ++i) {
          const std::int64_t x = bin_of(ac[i], s.x0, s.x1, s.nx);
          const std::int64_t y = bin_of(gc[i], s.y0, s.y1, s.ny);
          ++c.grid[y * s.nx + x];
        }
      }
    });
    for (const Counts& c : counts) {
      for (std::size_t k = 0; k < c.hist.size(); ++k) st.off_diagonal.counts[k] += c.hist[k];
      // Without A22 the grids are empty, so this loop never touches cmp.
      for (std::size_t k = 0; k < c.grid.size(); ++k) cmp->scatter.counts[k] += c.grid[k];
    }
    // With at most kMaxScatterPoints pairs, the single points are kept too, column by column, with
    // A22 and G at the same index.
    if (cmp && noff <= kMaxScatterPoints) {
      for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t i = 0; i < j; ++i) {
          cmp->points_a.push_back((*a22)(i, j));
          cmp->points_g.push_back(g(i, j));
        }
      }
    }
  }
  st.a22 = std::move(cmp);
  return st;
}

}  // namespace gm
