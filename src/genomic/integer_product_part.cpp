// The rows of a part of G (integer_genomic_rows), element by element the sums of the whole
// product: the part's panels of X X', the missing terms turned into its rows, its own final pass.

#include <algorithm>
#include <vector>

#include "genomic/integer_product.hpp"
#include "genomic/integer_product_common.hpp"
#include "genomic/integer_product_kernels.hpp"
#include "linalg/int8_product.hpp"
#include "linalg/zeroed_memory.hpp"
#include "support/error.hpp"

namespace gm {

using namespace integer_detail;

namespace {

// The accumulators of a part's rows, laid out as the part's block (column i - first is row i): for
// an element (i, k) with a = min(i, k) and c = max(i, k), upper takes what the one-process product
// adds to its upper entry (a, c) and lower what it adds to its lower entry (c, a).
struct PartSums {
  RowRange rows;
  RowRange cols;  // the columns the rows need; each row holds these only
  std::int64_t n = 0;
  double* upper = nullptr;
  std::vector<double, ZeroedAllocator<double>> lower;  // zero pages: no pass of zeros
  std::vector<double> diag;                            // the upper entries (i, i) of every animal
  std::int64_t at(std::int64_t i, std::int64_t k) const {
    return (k - cols.first) + (i - rows.first) * cols.size();
  }
  double& up(std::int64_t i, std::int64_t k) { return upper[at(i, k)]; }
  double& low(std::int64_t i, std::int64_t k) { return lower[at(i, k)]; }
};

// Rows of a panel and columns whose X X' are turned from the panel's column order into rows.
constexpr std::int64_t kTurnRows = 16;
constexpr std::int64_t kTurnColumns = 256;

// X X' of the block, centred: the elements of span of the part's rows, a panel of rows at a time
// (each panel only at the columns its own rows need, so the part computes its piece of the
// triangle and little more), and the diagonal of every animal. The 8-bit product takes a panel
// as the whole product does (the columns as the long side, the panel's rows contiguous for each
// column), and a tile at a time is turned into the part's rows. (X X' - hi - hi) is exact, so the
// order of the row's and the column's terms does not change the bits.
void add_part_cross_products(const Block& blk, RowSpan span, PartSums& ps,
                             std::vector<std::int32_t>& panel) {
  const std::int64_t p_max = integer_panel_rows(ps.n);
  for (std::int64_t i0 = ps.rows.first; i0 < ps.rows.end; i0 += p_max) {
    const std::int64_t p = std::min(p_max, ps.rows.end - i0);
    const RowRange cols = span_columns({i0, i0 + p}, ps.n, span);
    int8_cross_product(blk.x.data(), ps.n, blk.width, cols.first, cols.size(), i0, p, panel.data());
    const std::int64_t groups = (p + kTurnRows - 1) / kTurnRows;
    const std::int64_t tiles = (cols.size() + kTurnColumns - 1) / kTurnColumns;
#pragma omp parallel
    {
      alignas(64) std::int32_t turned[kTurnRows][kTurnColumns];
#pragma omp for schedule(dynamic, 1)
      for (std::int64_t task = 0; task < groups * tiles; ++task) {
        const std::int64_t g0 = i0 + task / tiles * kTurnRows,
                           g1 = std::min(i0 + p, g0 + kTurnRows);
        const std::int64_t k0 = cols.first + task % tiles * kTurnColumns;
        const std::int64_t k1 = std::min(cols.end, k0 + kTurnColumns);
        for (std::int64_t k = k0; k < k1; ++k) {
          const std::int32_t* c = panel.data() + (k - cols.first) * p + (g0 - i0);
          for (std::int64_t i = g0; i < g1; ++i) turned[i - g0][k - k0] = c[i - g0];
        }
        for (std::int64_t i = g0; i < g1; ++i) {
          const std::int32_t* row = turned[i - g0];
          const std::int64_t d = std::clamp(i, k0, k1);  // the columns before the diagonal
          add_centred_int32(&ps.up(i, k0), row, d - k0, blk.hi.data() + k0, blk.lo.data() + k0,
                            blk.hi[i], blk.lo[i]);
          if (i >= k1) continue;
          std::int64_t after = d;
          if (i >= k0) {
            ps.up(i, i) += diagonal_term(blk, i, row[i - k0]);
            after = i + 1;
          }
          add_centred_int32(&ps.up(i, after), row + (after - k0), k1 - after, blk.hi.data() + after,
                            blk.lo.data() + after, blk.hi[i], blk.lo[i]);
        }
      }
    }
  }
  // Column by column (the codes are column-major), in chunks of rows per thread.
  const std::int64_t nchunks = (ps.n + kRowChunk - 1) / kRowChunk;
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t c = 0; c < nchunks; ++c) {
    const std::int64_t r0 = c * kRowChunk, r1 = std::min(ps.n, r0 + kRowChunk);
    std::int32_t sum[kRowChunk] = {};
    for (std::int32_t jj = 0; jj < blk.width; ++jj) {
      const std::uint8_t* col = blk.x.data() + static_cast<std::int64_t>(jj) * ps.n;
      for (std::int64_t i = r0; i < r1; ++i) sum[i - r0] += col[i] * col[i];
    }
    for (std::int64_t i = r0; i < r1; ++i) ps.diag[i] += diagonal_term(blk, i, sum[i - r0]);
  }
}

// The terms of the missing genotypes. The one-process product adds to column k, a chunk of rows
// at a time, the terms of k's missing genotypes (its markers weighted by e = 2p, against the
// centred codes of the row's animal): into the upper entries above k and the lower entries below
// it; then into the lower entries the e^2 of each marker both animals miss. The diagonal takes
// none (its centring terms hold its missing genotypes). A part's element (i, k) therefore takes,
// once per block, the terms of k's genotypes at i's codes (in upper when i < k, in lower when
// i > k) and those of i's genotypes at k's codes (the other one of the two), each formed by the
// same kernel (chunk_missing_terms) from the codes of a chunk of kChunkRows animals: every element
// gets the same sums in the same order, and where its chunk starts does not change them.

// The columns of row i that a part of span needs: from the diagonal on (upper), up to it (lower),
// or all of the part's columns.
RowRange needed_columns(const PartSums& ps, std::int64_t i, RowSpan span) {
  const RowRange c = span_columns({i, i + 1}, ps.n, span);
  return {std::max(c.first, ps.cols.first), std::min(c.end, ps.cols.end)};
}

// The part's columns (which hold its rows) in chunks of kChunkRows animals from the first column
// on, laid out as add_block's Scratch lays out a panel: the codes, the weighted centred codes and
// e^2 of each block column, and each chunk's animals that miss each block column.
struct PartChunks {
  Scratch s;
  std::int64_t first = 0, end = 0;
  std::int64_t count() const { return (end - first + kChunkRows - 1) / kChunkRows; }
  std::int64_t start(std::int64_t c) const { return first + c * kChunkRows; }
  std::int64_t chunk_end(std::int64_t c) const { return std::min(end, start(c) + kChunkRows); }
};

void fill_part_chunks(const Block& blk, const MarkerScaling& ms, std::int64_t n, PartChunks& pc) {
  const std::int32_t w = blk.width;
  Scratch& s = pc.s;
  s.values.resize(4 * static_cast<std::size_t>(w));
  s.e2.resize(static_cast<std::size_t>(w));
  for (std::int32_t jj = 0; jj < w; ++jj) {
    const double e = ms.missing_value[blk.j0 + jj];
    set_code_values(s.values.data() + 4 * jj, e, blk.centre[jj]);
    s.e2[jj] = e * e;
  }
  s.start.resize(static_cast<std::size_t>(pc.count() * (w + 1)));
  s.rows.resize(static_cast<std::size_t>(pc.count()));
  const std::int64_t size = kChunkRows * w;
#pragma omp parallel for schedule(static)
  for (std::int64_t c = 0; c < pc.count(); ++c) {
    const std::int64_t rows = pc.chunk_end(c) - pc.start(c);
    copy_code_chunk(blk.x.data(), n, w, pc.start(c), rows, s.chunks.data() + c * size);
    list_chunk_missing(blk, s, c, pc.start(c), rows);
  }
}

constexpr std::int64_t kTermColumns = 32;  // columns whose terms are turned into rows together
constexpr std::int64_t kTermRows = 16;     // rows of the part per task of their own terms

void add_part_missing_terms(const Block& blk, RowSpan span, const PartChunks& pc, PartSums& ps) {
  if (blk.by_animal.empty()) return;
  const std::int64_t size = kChunkRows * blk.width;
  const std::uint8_t* codes = pc.s.chunks.data();
  const double* values = pc.s.values.data();
  auto list = [&](std::int64_t k) { return blk.by_animal.data() + blk.by_animal_start[k]; };
  auto count = [&](std::int64_t k) { return blk.by_animal_start[k + 1] - blk.by_animal_start[k]; };
  // The chunks that hold the part's rows, and the tiles of its columns.
  const std::int64_t row_chunk0 = (ps.rows.first - pc.first) / kChunkRows;
  const std::int64_t row_chunks = (ps.rows.end - 1 - pc.first) / kChunkRows + 1 - row_chunk0;
  const std::int64_t tiles = (ps.cols.size() + kTermColumns - 1) / kTermColumns;
  const std::int64_t groups = (ps.rows.size() + kTermRows - 1) / kTermRows;
#pragma omp parallel
  {
    alignas(64) double t[kTermColumns][kChunkRows];
    alignas(64) double turned[kChunkRows][kTermColumns];
    alignas(64) double terms[kChunkRows];
    // The terms of column k's genotypes at the rows of a chunk, a tile of columns at a time, then
    // turned into the rows of the part (upper above the diagonal, lower below it).
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t task = 0; task < row_chunks * tiles; ++task) {
      const std::int64_t c = row_chunk0 + task / tiles;
      const std::int64_t r0 = std::max(ps.rows.first, pc.start(c));
      const std::int64_t r1 = std::min(ps.rows.end, pc.chunk_end(c));
      const std::int64_t k0 = ps.cols.first + task % tiles * kTermColumns;
      const std::int64_t k1 = std::min(ps.cols.end, k0 + kTermColumns);
      // The columns some row of the chunk needs.
      const RowRange top = needed_columns(ps, r0, span), bottom = needed_columns(ps, r1 - 1, span);
      const std::int64_t ka = std::max(k0, std::min(top.first, bottom.first));
      const std::int64_t kb = std::min(k1, std::max(top.end, bottom.end));
      // A column without missing genotypes adds nothing; its zeros leave the sums as they are
      // (a sum that starts at +0 and only takes additions is never -0, and x + 0 = x otherwise).
      bool any = false;
      for (std::int64_t k = ka; k < kb; ++k) {
        if (count(k) == 0) {
          std::fill_n(t[k - k0], kChunkRows, 0.0);
          continue;
        }
        chunk_missing_terms(t[k - k0], codes + c * size, list(k), count(k), values);
        any = true;
      }
      if (!any) continue;
      const std::int64_t cs = pc.start(c);
      for (std::int64_t k = ka; k < kb; ++k) {
        for (std::int64_t i = r0; i < r1; ++i) turned[i - cs][k - k0] = t[k - k0][i - cs];
      }
      for (std::int64_t i = r0; i < r1; ++i) {
        const RowRange need = needed_columns(ps, i, span);
        const std::int64_t a = std::max(ka, need.first), b = std::min(kb, need.end);
        const double* row = turned[i - cs];  // row[k - k0]: column k's term
        const std::int64_t d = std::clamp(i, a, b), e = std::max(d, std::min(b, i + 1));
        if (d > a) add_doubles(&ps.low(i, a), row + (a - k0), d - a);
        if (b > e) add_doubles(&ps.up(i, e), row + (e - k0), b - e);
      }
    }
    // The terms of row i's genotypes at the codes of a chunk of columns: lower right of the
    // diagonal, upper left of it (other elements than those above). Every lower element of the
    // chunk then holds its terms, and takes those of the markers both animals miss: e_j^2 marker
    // by marker in the block's order, as add_chunk_missing_pairs adds them.
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t task = 0; task < pc.count() * groups; ++task) {
      const std::int64_t c = task / groups;
      const std::int64_t k0 = pc.start(c), k1 = pc.chunk_end(c);
      const std::int64_t i0 = ps.rows.first + task % groups * kTermRows;
      for (std::int64_t i = i0; i < std::min(ps.rows.end, i0 + kTermRows); ++i) {
        const RowRange need = needed_columns(ps, i, span);
        const std::int64_t ka = std::max(k0, need.first), kb = std::min(k1, need.end);
        if (count(i) == 0 || ka >= kb || (ka == i && kb == i + 1)) continue;
        chunk_missing_terms(terms, codes + c * size, list(i), count(i), values);
        // terms[k - k0]: the term at column k's codes.
        const std::int64_t d = std::clamp(i, ka, kb), e = std::max(d, std::min(kb, i + 1));
        if (d > ka) add_doubles(&ps.up(i, ka), terms + (ka - k0), d - ka);
        if (kb > e) add_doubles(&ps.low(i, e), terms + (e - k0), kb - e);
        const std::uint32_t* start = pc.s.start.data() + c * (blk.width + 1);
        const std::uint8_t* rows = pc.s.rows[c].data();
        for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
          const std::int32_t jj = blk.by_animal[t];
          for (std::uint32_t u = start[jj]; u < start[jj + 1]; ++u) {
            const std::int64_t k = k0 + rows[u];
            if (k >= ka && k < kb && k != i) ps.low(i, k) += pc.s.e2[jj];
          }
        }
      }
    }
  }
}

// The final pass of the one-process product, element by element: upper plus lower, then the
// factors (the same value whichever row's factor comes first).
void finish_part(PartSums& ps, RowSpan span, const Factors& f) {
#pragma omp parallel for schedule(static)
  for (std::int64_t i = ps.rows.first; i < ps.rows.end; ++i) {
    const RowRange cols = span_columns({i, i + 1}, ps.n, span);
    for (std::int64_t k = cols.first; k < cols.end; ++k) {
      ps.up(i, k) += i != k ? ps.low(i, k) : 0.0;
    }
    scale_by_factors(&ps.up(i, cols.first), cols.size(), f.rf.data() + cols.first,
                     f.corr.data() + cols.first, f.rf[i], f.corr[i]);
  }
  for (std::int64_t i = 0; i < ps.n; ++i) ps.diag[i] = f.scale(ps.diag[i] + 0.0, i, i);
}

}  // namespace

void integer_genomic_rows(const GenotypeStore& store, const MarkerScaling& ms, RowRange rows,
                          RowSpan span, Matrix& out, std::vector<double>& diag) {
  const std::int64_t n = store.nanimals;
  const RowRange cols = span_columns(rows, n, span);
  const std::int64_t c0 = cols.first, c1 = cols.end;
  const std::int32_t nloci = ms.nloci();
  PartSums ps;
  ps.rows = rows;
  ps.cols = cols;
  ps.n = n;
  ps.upper = out.data();
  ps.diag.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0 || nloci == 0) {
    diag = ps.diag;
    return;
  }
  ps.lower = allocate("lower terms of the part", [&] {
    return std::vector<double, ZeroedAllocator<double>>(
        static_cast<std::size_t>(cols.size() * rows.size()));
  });
  PartChunks pc;
  pc.first = c0;
  pc.end = c1;
  pc.s.chunks = allocate("codes of the part's columns", [&] {
    const std::int32_t bmax = std::min(integer_block_columns(n), nloci);
    return std::vector<std::uint8_t>(static_cast<std::size_t>(chunk_bytes(cols.size(), bmax)));
  });
  over_marker_blocks(store, ms, "computing the part's rows of G = MM'", integer_panel_rows(n) * n,
                     [&](const Block& blk, std::vector<std::int32_t>& panel) {
                       add_part_cross_products(blk, span, ps, panel);
                       if (blk.by_animal.empty()) return;
                       fill_part_chunks(blk, ms, n, pc);
                       add_part_missing_terms(blk, span, pc, ps);
                     });
  finish_part(ps, span, row_factors(ms));
  diag = std::move(ps.diag);
}

}  // namespace gm
