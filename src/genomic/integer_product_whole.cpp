// The whole G of one process (integer_genomic_product): a panel of rows of every block of
// markers at a time straight into G, then the final pass over both triangles.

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

constexpr std::int64_t kTile = 64;        // square tiles of the final pass over G
constexpr std::int64_t kAhead = 4;        // columns of G fetched ahead of the one at hand
constexpr std::int64_t kColumnParts = 8;  // tasks per chunk of a panel, each a part of G's columns

// The lower entries (i, k), i > k, of chunk c, whose first row is r0, in column k (gk at row r0):
// e_j^2 for every marker j of the block that both miss, marker by marker, k's markers in the
// block's order and i increasing.
void add_chunk_missing_pairs(const Block& blk, const Scratch& s, std::int64_t c, std::int64_t k,
                             std::int64_t r0, double* gk) {
  const std::uint32_t* start = s.start.data() + c * (blk.width + 1);
  const std::uint8_t* rows = s.rows[c].data();
  const std::int64_t diagonal = k - r0;  // rows up to this one are not below k
  for (std::int64_t t = blk.by_animal_start[k]; t < blk.by_animal_start[k + 1]; ++t) {
    const std::int32_t jj = blk.by_animal[t];
    for (std::uint32_t u = start[jj]; u < start[jj + 1]; ++u) {
      if (rows[u] > diagonal) gk[rows[u]] += s.e2[jj];
    }
  }
}

// A panel of rows of the block: its first row, its rows and its 32-bit X X' (row k of the panel
// at c + (k - i0) p, for k >= i0).
struct PanelChunks {
  std::int64_t i0, p;
  const std::int32_t* c;
};

// Column k of G at the rows of chunk c of the panel: the centred X X' into the upper entries and
// the diagonal, the missing terms of k into the upper and the lower entries, then the terms of
// the markers both miss into the lower ones.
void add_chunk_column(const Block& blk, const Scratch& s, const PanelChunks& pc, std::int64_t c,
                      std::int64_t k, std::int64_t n, double* g) {
  const std::int64_t r0 = pc.i0 + c * kChunkRows,
                     rows = std::min(kChunkRows, pc.p - c * kChunkRows);
  const std::int64_t first = blk.by_animal_start[k], count = blk.by_animal_start[k + 1] - first;
  if (k < r0 && count == 0) return;  // nothing but missing terms below the diagonal
  double* gk = g + k * n + r0;
  const std::int32_t* ck = pc.c + (k - pc.i0) * pc.p + (r0 - pc.i0);
  // The entries of a later column (n doubles further on each): the hardware does not see the
  // stride, and waiting for each stretch of G would take as long as the terms.
  if (k + kAhead < n) {
    const double* ahead = gk + kAhead * n;
    for (std::int64_t r = 0; r < rows; r += 8) __builtin_prefetch(ahead + r, 1);
    if (k + kAhead >= pc.i0) {
      const std::int32_t* c_ahead = ck + kAhead * pc.p;
      for (std::int64_t r = 0; r < rows; r += 16) __builtin_prefetch(c_ahead + r, 0);
    }
  }
  const std::int64_t upper = std::clamp<std::int64_t>(k - r0, 0, rows);  // rows above k
  const bool diagonal = k >= r0 && k < r0 + rows;
  const double* hi = blk.hi.data() + r0;
  const double* lo = blk.lo.data() + r0;
  if (count == 0) {
    add_centred_int32(gk, ck, upper, hi, lo, blk.hi[k], blk.lo[k]);
    if (diagonal) gk[upper] += diagonal_term(blk, k, ck[upper]);
    return;
  }
  alignas(64) double terms[kChunkRows];
  chunk_missing_terms(terms, s.chunks.data() + c * kChunkRows * blk.width,
                      blk.by_animal.data() + first, count, s.values.data());
  add_centred_int32_terms(gk, ck, upper, hi, lo, blk.hi[k], blk.lo[k], terms);
  std::int64_t rest = upper;
  if (diagonal) {
    gk[upper] = (gk[upper] + diagonal_term(blk, k, ck[upper])) + 0.0;
    ++rest;
  }
  if (rest == rows) return;
  add_doubles(gk + rest, terms + rest, rows - rest);
  add_chunk_missing_pairs(blk, s, c, k, r0, gk);
}

// One pass over G per block, a panel of rows p at a time (its codes stay in cache): X X' of the
// block, centred, into the upper entries, and the terms of the missing genotypes of animal k into
// column k: e_j (x(:, j) - cc_j) for every marker j that k misses, summed from zero before they
// join the entry (a sum near the size of the terms, not of G's entry). Rows above k get their
// share of the upper entry; rows below k go to the lower triangle until the final pass moves them
// to the upper entry (k, i), after them the e_j^2 of the markers both miss. The diagonal has its
// missing genotypes in its centring terms already. Within a panel a chunk of rows at a time goes
// through every column, so that the chunk's codes stay in the core's cache.
void add_block(const Block& blk, const MarkerScaling& ms, std::int64_t n,
               std::vector<std::int32_t>& panel, Scratch& s, double* g) {
  const std::int64_t p_max = integer_panel_rows(n);
  const std::int32_t w = blk.width;
  s.values.resize(4 * static_cast<std::size_t>(w));
  s.e2.resize(static_cast<std::size_t>(w));
  const std::int64_t max_chunks = (p_max + kChunkRows - 1) / kChunkRows;
  s.start.resize(static_cast<std::size_t>(max_chunks * (w + 1)));
  s.rows.resize(static_cast<std::size_t>(max_chunks));
  for (std::int32_t jj = 0; jj < w; ++jj) {
    const double e = ms.missing_value[blk.j0 + jj];
    set_code_values(s.values.data() + 4 * jj, e, blk.centre[jj]);
    s.e2[jj] = e * e;
  }
  const bool any_missing = !blk.by_animal.empty();
  const std::int64_t chunk_size = kChunkRows * w;
  for (std::int64_t i0 = 0; i0 < n; i0 += p_max) {
    const std::int64_t p = std::min(p_max, n - i0);
    int8_cross_product(blk.x.data(), n, w, i0, n - i0, i0, p, panel.data());
    const PanelChunks pc{i0, p, panel.data()};
    const std::int64_t nchunks = (p + kChunkRows - 1) / kChunkRows;
    // One parallel region for the panel: the chunks' codes and lists, then tasks of a chunk and a
    // part of the columns, taken in order so that the threads share a chunk at a time.
#pragma omp parallel
    {
      if (any_missing) {
#pragma omp for schedule(static)
        for (std::int64_t c = 0; c < nchunks; ++c) {
          const std::int64_t r0 = i0 + c * kChunkRows,
                             rows = std::min(kChunkRows, p - c * kChunkRows);
          copy_code_chunk(blk.x.data(), n, w, r0, rows, s.chunks.data() + c * chunk_size);
          list_chunk_missing(blk, s, c, r0, rows);
        }
      }
      const std::int64_t part = (n + kColumnParts - 1) / kColumnParts;
#pragma omp for schedule(dynamic, 1)
      for (std::int64_t task = 0; task < nchunks * kColumnParts; ++task) {
        const std::int64_t c = task / kColumnParts, k0 = task % kColumnParts * part;
        for (std::int64_t k = k0; k < std::min(n, k0 + part); ++k) {
          add_chunk_column(blk, s, pc, c, k, n, g);
        }
      }
    }
  }
}

// The upper entry (i, k) gets the lower one (k, i) and the factors; then it is mirrored.
void finish(double* a, std::int64_t n, const Factors& f) {
  const std::int64_t ntiles = (n + kTile - 1) / kTile;
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t kt = 0; kt < ntiles; ++kt) {
    const std::int64_t k0 = kt * kTile, k1 = std::min(n, k0 + kTile);
    double v[kTile];
    for (std::int64_t i0 = 0; i0 < k1; i0 += kTile) {
      const std::int64_t i1 = std::min(n, i0 + kTile);
      for (std::int64_t k = k0; k < k1; ++k) {
        const std::int64_t m = std::min(i1, k + 1) - i0;
        for (std::int64_t i = i0; i < i0 + m; ++i) {
          v[i - i0] = a[i + k * n] + (i < k ? a[k + i * n] : 0.0);
        }
        scale_by_factors(v, m, f.rf.data() + i0, f.corr.data() + i0, f.rf[k], f.corr[k]);
        for (std::int64_t i = i0; i < i0 + m; ++i) {
          a[i + k * n] = v[i - i0];
          a[k + i * n] = v[i - i0];
        }
      }
    }
  }
}

}  // namespace

void integer_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g) {
  integer_genomic_product(store, ms, g.data());
}

void integer_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, double* g) {
  const std::int64_t n = store.nanimals;
  if (n == 0 || ms.nloci() == 0) return;
  Scratch s;
  s.chunks = allocate("codes of a panel", [&] {
    const std::int32_t bmax = std::min(integer_block_columns(n), ms.nloci());
    return std::vector<std::uint8_t>(
        static_cast<std::size_t>(chunk_bytes(std::min(integer_panel_rows(n), n), bmax)));
  });
  over_marker_blocks(store, ms, "computing G = MM'", integer_panel_rows(n) * n,
                     [&](const Block& blk, std::vector<std::int32_t>& panel) {
                       add_block(blk, ms, n, panel, s, g);
                     });
  finish(g, n, row_factors(ms));
}

}  // namespace gm
