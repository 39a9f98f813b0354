// A process's share of a distributed G (integer_product_sums, integer_product_scale): the sums of
// the whole product at the share's positions, then the row factors once the mirror sums are in.

#include <algorithm>
#include <vector>

#include "genomic/integer_product.hpp"
#include "genomic/integer_product_common.hpp"
#include "genomic/integer_product_kernels.hpp"
#include "linalg/int8_product.hpp"
#include "support/error.hpp"

namespace gm {

using namespace integer_detail;

namespace {

// Columns of a share whose cross products are formed in one 8-bit product: wide enough for an
// efficient product, narrow enough that few rows below the diagonal are formed and dropped.
constexpr std::int64_t kShareColumns = 256;
// Rows of a share whose codes are taken through the columns of a group together.
constexpr std::int64_t kShareRows = 512;

// The codes of a share's rows and columns for one block of markers: row a at x[a + j * ld], column
// b at x[col0 + b + j * ld]; hr and lr the centring terms of the rows.
struct ShareCodes {
  const std::uint8_t* x;
  std::int64_t ld, col0;
  const double *hr, *lr;
};

// Both genotypes missing: e_j^2 at the lower entry (k, i) for k > i, i.e. down column i at the
// other animals below i that miss a marker i misses. The lower entries hold sums of about the size
// of these terms; added one by one into the upper entry, of the size of G's entry, these terms of
// one sign are rounded with a bias.
// For each marker of the block that animal i misses, add(k, e_j^2) for every animal k > i that
// misses it too, marker by marker in the block's order and k increasing.
template <class Add>
void for_missing_pairs(const Block& blk, const MarkerScaling& ms, std::int64_t i, Add add) {
  for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
    const std::int32_t jj = blk.by_animal[t];
    const double e = ms.missing_value[blk.j0 + jj];
    const double e2 = e * e;
    const std::int64_t* end = blk.by_marker.data() + blk.by_marker_start[jj + 1];
    const std::int64_t* below =
        std::upper_bound(blk.by_marker.data() + blk.by_marker_start[jj], end, i);
    for (; below != end; ++below) add(*below, e2);
  }
}

// The sums of one block of markers at the share's positions.
void add_share_block(const Block& blk, const MarkerScaling& ms, const ProductShare& share,
                     const std::vector<std::int64_t>& row_at, const ShareCodes& sc,
                     std::vector<std::int32_t>& panel) {
  const std::vector<std::int64_t>& rows = share.rows;
  const std::vector<std::int64_t>& cols = share.cols;
  const auto mloc = static_cast<std::int64_t>(rows.size());
  const auto nloc = static_cast<std::int64_t>(cols.size());
  const double* weight = ms.missing_value.data() + blk.j0;
  for (std::int64_t b0 = 0; b0 < nloc; b0 += kShareColumns) {
    const std::int64_t b1 = std::min(nloc, b0 + kShareColumns);
    // The rows on or above the diagonal of the group's last column: a leading run of rows.
    const std::int64_t mr = std::upper_bound(rows.begin(), rows.end(), cols[b1 - 1]) - rows.begin();
    if (mr > 0) {
      int8_cross_product(sc.x, sc.ld, blk.width, sc.col0 + b0, b1 - b0, 0, mr, panel.data());
    }
    // A chunk of rows at a time for every column of the group, so that the chunk's codes stay in
    // cache for the missing terms of every column.
    for (std::int64_t a0 = 0; a0 < mloc; a0 += kShareRows) {
      const std::int64_t a1 = std::min(mloc, a0 + kShareRows);
#pragma omp parallel
      {
        double terms[kShareRows];
#pragma omp for schedule(dynamic, 4)
        for (std::int64_t b = b0; b < b1; ++b) {
          const std::int64_t k = cols[b];
          // The rows above k, then k itself when the share holds it.
          const std::int64_t upper = std::lower_bound(rows.begin(), rows.end(), k) - rows.begin();
          const bool diagonal = upper < mloc && rows[upper] == k;
          const std::int64_t first = blk.by_animal_start[k],
                             count = blk.by_animal_start[k + 1] - first;
          if (count == 0 && a0 > upper) continue;  // no term below the diagonal
          double* gk = share.out + b * share.ld + a0;
          const std::int32_t* ck = panel.data() + (b - b0) * mr + a0;
          const double* hr = sc.hr + a0;
          const double* lr = sc.lr + a0;
          const std::int64_t above = std::clamp(upper, a0, a1) - a0;  // chunk rows above k
          const bool diagonal_here = diagonal && upper < a1 && upper >= a0;
          if (count == 0) {
            add_centred_int32(gk, ck, above, hr, lr, blk.hi[k], blk.lo[k]);
            if (diagonal_here) gk[above] += diagonal_term(blk, k, ck[above]);
            continue;
          }
          std::fill_n(terms, a1 - a0, 0.0);
          add_weighted_columns(terms, a1 - a0, sc.x + a0, sc.ld, blk.by_animal.data() + first,
                               count, weight, blk.centre.data());
          add_centred_int32_terms(gk, ck, above, hr, lr, blk.hi[k], blk.lo[k], terms);
          std::int64_t rest = above;
          if (diagonal_here) {
            gk[above] = (gk[above] + diagonal_term(blk, k, ck[above])) + 0.0;
            ++rest;
          }
          add_doubles(gk + rest, terms + rest, a1 - a0 - rest);
        }
      }
    }
    // Both missing, after the terms of the block as add_chunk_missing_pairs adds them.
#pragma omp parallel for schedule(dynamic, 4)
    for (std::int64_t b = b0; b < b1; ++b) {
      const std::int64_t k = cols[b];
      double* gk = share.out + b * share.ld;
      for_missing_pairs(blk, ms, k, [&](std::int64_t below, double e2) {
        const std::int64_t a = row_at[below];
        if (a >= 0) gk[a] += e2;
      });
    }
  }
}

}  // namespace

void integer_product_sums(const GenotypeStore& store, const MarkerScaling& ms,
                          const ProductShare& share) {
  const std::int64_t n = store.nanimals;
  const std::vector<std::int64_t>& rows = share.rows;
  const std::vector<std::int64_t>& cols = share.cols;
  const auto mloc = static_cast<std::int64_t>(rows.size());
  const auto nloc = static_cast<std::int64_t>(cols.size());
  if (n == 0 || ms.nloci() == 0 || mloc == 0 || nloc == 0) return;
  std::vector<std::int64_t> row_at(static_cast<std::size_t>(n), -1);
  for (std::int64_t a = 0; a < mloc; ++a) row_at[rows[a]] = a;
  // The codes of the share's rows and columns side by side, so that one 8-bit product takes them.
  const std::int64_t lds = mloc + nloc;
  const std::int32_t bmax = std::min(integer_block_columns(n), ms.nloci());
  std::vector<std::uint8_t> xs = allocate(
      "xmk", [&] { return std::vector<std::uint8_t>(static_cast<std::size_t>(lds * bmax)); });
  std::vector<double> hr(static_cast<std::size_t>(mloc)), lr(hr.size());
  over_marker_blocks(store, ms, "computing this process's elements of G = MM'",
                     std::min(kShareColumns, nloc) * mloc,
                     [&](const Block& blk, std::vector<std::int32_t>& panel) {
#pragma omp parallel for schedule(static)
                       for (std::int32_t jj = 0; jj < blk.width; ++jj) {
                         const std::uint8_t* x = blk.x.data() + static_cast<std::int64_t>(jj) * n;
                         std::uint8_t* s = xs.data() + static_cast<std::int64_t>(jj) * lds;
                         for (std::int64_t a = 0; a < mloc; ++a) s[a] = x[rows[a]];
                         for (std::int64_t b = 0; b < nloc; ++b) s[mloc + b] = x[cols[b]];
                       }
                       for (std::int64_t a = 0; a < mloc; ++a) {
                         hr[a] = blk.hi[rows[a]];
                         lr[a] = blk.lo[rows[a]];
                       }
                       add_share_block(blk, ms, share, row_at,
                                       {xs.data(), lds, mloc, hr.data(), lr.data()}, panel);
                     });
}

void integer_product_scale(const MarkerScaling& ms, const ProductShare& share) {
  const std::vector<std::int64_t>& rows = share.rows;
  const std::vector<std::int64_t>& cols = share.cols;
  const Factors f = row_factors(ms);
  std::vector<double> rf(rows.size()), corr(rows.size());
  for (std::size_t a = 0; a < rows.size(); ++a) {
    rf[a] = f.rf[rows[a]];
    corr[a] = f.corr[rows[a]];
  }
  const auto nloc = static_cast<std::int64_t>(cols.size());
#pragma omp parallel for schedule(dynamic, 16)
  for (std::int64_t b = 0; b < nloc; ++b) {
    const std::int64_t k = cols[b];
    double* gk = share.out + b * share.ld;
    const std::int64_t m = std::upper_bound(rows.begin(), rows.end(), k) - rows.begin();
    if (m > 0 && rows[m - 1] == k) gk[m - 1] += 0.0;  // as the final pass adds a diagonal's none
    scale_by_factors(gk, m, rf.data(), corr.data(), f.rf[k], f.corr[k]);
  }
}

}  // namespace gm
