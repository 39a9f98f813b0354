#include "genomic/integer_product.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "genomic/genomic_product.hpp"
#include "genomic/integer_product_kernels.hpp"
#include "linalg/int8_product.hpp"
#include "linalg/zeroed_memory.hpp"
#include "support/progress.hpp"

namespace gm {

namespace {

// Above this share of missing genotypes the missing terms (n per missing genotype) cost more than
// the double product saves.
constexpr double kMaxMissingShare = 0.2;
constexpr std::int64_t kRowChunk = 512;      // rows per task of the passes over a block
constexpr std::int64_t kTile = 64;           // square tiles of the final pass over G
constexpr std::int64_t kMaxPanelRows = 512;  // integer_panel_rows is at most this
constexpr std::int64_t kAhead = 4;           // columns of G fetched ahead of the one at hand
constexpr std::int64_t kColumnParts = 8;  // tasks per chunk of a panel, each a part of G's columns

// out[i] += terms[i], i < rows.
void add_doubles(double* out, const double* terms, std::int64_t rows) {
  for (std::int64_t i = 0; i < rows; ++i) out[i] += terms[i];
}

// The centring terms of a block are split at a grid of 2^-32: the parts on the grid are sums of
// at most a few thousand values (a block has at most 4,096 markers), below 2^17 in all, so they
// and X X'(i,k) - hi(i) - hi(k) take at most 49 bits: exact in double. The parts below the grid
// are smaller than 2^-20 and carry their rounding into G at about 1e-22. Each element of G then
// takes one rounding of its block's centred sum: there is no sum of large terms of both signs whose
// low bits are lost (and, summed in the same order for every element, lost with the same sign).
constexpr double kGrid = 0x1p32;

double on_grid(double v) {
  return std::nearbyint(v * kGrid) / kGrid;
}

using Pair = ExactPair;

Pair exact_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// The per-block state: classes (then x with missing as 0), the missing genotypes listed by animal
// and by marker, and each animal's centring terms.
struct Block {
  std::int32_t j0 = 0, width = 0;
  std::vector<std::uint8_t> x;                // n x width, column-major
  std::vector<std::int64_t> by_animal_start;  // n + 1
  std::vector<std::int32_t> by_animal;        // block columns, ascending for each animal
  std::vector<std::int64_t> by_marker_start;  // width + 1
  std::vector<std::int64_t> by_marker;        // animals, ascending for each marker
  std::vector<double> centre;                 // cc = 2c of each block column
  // With x the codes (missing as 0), cc the centring and e the value of a missing genotype:
  // hi + lo = sum_j x_ij cc_j - q / 2, q = sum_j cc_j^2 (the block's columns), so that
  // X X'(i,k) - (hi + lo)(i) - (hi + lo)(k) = sum_j (x_ij - cc_j)(x_kj - cc_j);
  // dhi + dlo adds, for each genotype i misses, 2 e_j cc_j - e_j^2: the diagonal is then
  // X X'(i,i) - (hi + lo)(i) - (dhi + dlo)(i) = sum_j (xv_ij - cc_j)^2 (xv = x or e).
  std::vector<double> hi, lo, dhi, dlo;  // n each
};

// The diagonal element of animal i of the block's centred sum, from its X X'(i,i).
inline double diagonal_term(const Block& blk, std::int64_t i, std::int32_t xx) {
  return ((static_cast<double>(xx) - blk.hi[i]) - blk.dhi[i]) - (blk.lo[i] + blk.dlo[i]);
}

// Fills the classes, the centring terms of every animal, lists the missing genotypes and sets them
// to 0 in x.
void load_block(const GenotypeStore& store, const MarkerScaling& ms, Block& blk) {
  const std::int64_t n = store.nanimals;
  const std::int32_t w = blk.width;
  const std::int64_t nchunks = (n + kRowChunk - 1) / kRowChunk;
  blk.centre.resize(static_cast<std::size_t>(w));
  std::vector<double> cc_hi(w), cc_lo(w);
  Pair half_q;  // q / 2
  for (std::int32_t jj = 0; jj < w; ++jj) {
    const double cc = ms.freqa2[blk.j0 + jj] + ms.freqa2[blk.j0 + jj];
    blk.centre[jj] = cc;
    cc_hi[jj] = on_grid(cc);
    cc_lo[jj] = cc - cc_hi[jj];
    const Pair sq = exact_product(cc, 0.5 * cc);
    const Pair s = exact_sum(half_q.hi, sq.hi);
    half_q = {s.hi, s.lo + (half_q.lo + sq.lo)};
  }
  blk.hi.assign(static_cast<std::size_t>(n), 0.0);
  blk.lo.assign(static_cast<std::size_t>(n), 0.0);
  std::vector<std::vector<std::pair<std::int64_t, std::int32_t>>> found(nchunks);
  std::uint8_t* x = blk.x.data();
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t c = 0; c < nchunks; ++c) {
    const std::int64_t r0 = c * kRowChunk, r1 = std::min(n, r0 + kRowChunk);
    fill_class_block(store, ms, blk.j0, w, r0, r1, x);
    for (std::int32_t jj = 0; jj < w; ++jj) {
      scan_class_column(x + static_cast<std::int64_t>(jj) * n, r0, r1, jj, cc_hi[jj], cc_lo[jj],
                        blk.hi.data(), blk.lo.data(), found[c]);
    }
  }
  // By animal: each chunk lists its genotypes marker by marker, so every animal's markers come
  // in ascending order.
  blk.by_animal_start.assign(n + 1, 0);
  for (const auto& list : found) {
    for (const auto& [i, jj] : list) ++blk.by_animal_start[i + 1];
  }
  for (std::int64_t i = 0; i < n; ++i) blk.by_animal_start[i + 1] += blk.by_animal_start[i];
  blk.by_animal.resize(blk.by_animal_start[n]);
  std::vector<std::int64_t> next(blk.by_animal_start.begin(), blk.by_animal_start.end() - 1);
  for (const auto& list : found) {
    for (const auto& [i, jj] : list) blk.by_animal[next[i]++] = jj;
  }
  // The terms of the diagonal for a missing genotype, 2 e cc - e^2, split at the grid.
  std::vector<double> miss_hi(w), miss_lo(w);
  for (std::int32_t jj = 0; jj < w; ++jj) {
    const double e = ms.missing_value[blk.j0 + jj];
    const Pair a = exact_product(e + e, blk.centre[jj]), b = exact_product(e, e);
    const Pair d = exact_sum(a.hi, -b.hi);
    miss_hi[jj] = on_grid(d.hi);
    miss_lo[jj] = (d.hi - miss_hi[jj]) + (d.lo + (a.lo - b.lo));
  }
  const double q_hi = on_grid(half_q.hi), q_lo = (half_q.hi - q_hi) + half_q.lo;
  blk.dhi.resize(static_cast<std::size_t>(n));
  blk.dlo.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    double dh = blk.hi[i], dl = blk.lo[i];
    for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
      dh += miss_hi[blk.by_animal[t]];
      dl += miss_lo[blk.by_animal[t]];
    }
    blk.hi[i] -= q_hi;
    blk.lo[i] -= q_lo;
    blk.dhi[i] = dh - q_hi;
    blk.dlo[i] = dl - q_lo;
  }
  blk.by_marker_start.assign(static_cast<std::size_t>(w) + 1, 0);
  for (const std::int32_t jj : blk.by_animal) ++blk.by_marker_start[jj + 1];
  for (std::int32_t jj = 0; jj < w; ++jj) blk.by_marker_start[jj + 1] += blk.by_marker_start[jj];
  blk.by_marker.resize(blk.by_animal.size());
  std::vector<std::int64_t> at(blk.by_marker_start.begin(), blk.by_marker_start.end() - 1);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
      blk.by_marker[at[blk.by_animal[t]]++] = i;
    }
  }
}

// What add_block needs beside the block and the 32-bit panel of X X': the panel's codes in chunks
// of rows (copy_code_chunk), and for each block column its weighted centred codes
// (set_code_values), the e^2 of two missing genotypes and, for each chunk c of the panel, the
// chunk's rows (from its first row) that miss block column jj at
// rows[c][start[c (w + 1) + jj] ..], ascending: small enough to stay in cache while every column
// looks up the markers it misses.
static_assert(kChunkRows <= 256, "a chunk's rows are listed in bytes");
struct Scratch {
  std::vector<std::uint8_t> chunks;
  std::vector<double> values, e2;
  std::vector<std::uint32_t> start;
  std::vector<std::vector<std::uint8_t>> rows;
};

// The chunk codes of a panel of p rows: ceil(p / kChunkRows) chunks of width x kChunkRows bytes.
std::int64_t chunk_bytes(std::int64_t p, std::int32_t width) {
  return (p + kChunkRows - 1) / kChunkRows * kChunkRows * width;
}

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

// Lists the rows of chunk c (r0 .. r0 + nrows - 1) that miss each block column, for
// add_chunk_missing_pairs.
void list_chunk_missing(const Block& blk, Scratch& s, std::int64_t c, std::int64_t r0,
                        std::int64_t nrows) {
  std::uint32_t* start = s.start.data() + c * (blk.width + 1);
  std::vector<std::uint8_t>& rows = s.rows[c];
  rows.clear();
  start[0] = 0;
  const std::int64_t* list = blk.by_marker.data();
  for (std::int32_t jj = 0; jj < blk.width; ++jj) {
    const std::int64_t* e = list + blk.by_marker_start[jj + 1];
    const std::int64_t* b = std::lower_bound(list + blk.by_marker_start[jj], e, r0);
    for (; b != e && *b < r0 + nrows; ++b) rows.push_back(static_cast<std::uint8_t>(*b - r0));
    start[jj + 1] = static_cast<std::uint32_t>(rows.size());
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

// The row factors r(i) f of M, each as the rounded product rf and the relative remainder corr =
// (r(i) f - rf) / rf: a rounded factor would shift a whole row, or all of G, the same way.
struct Factors {
  std::vector<double> rf, corr;
  double scale(double s, std::int64_t a, std::int64_t c) const {
    return scaled(s, rf[a], corr[a], rf[c], corr[c]);
  }
};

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

std::int64_t integer_panel_rows(std::int64_t nanimals) {
  const std::int64_t by_memory =
      (std::int64_t{64} << 20) / (4 * std::max<std::int64_t>(nanimals, 1));
  return std::clamp<std::int64_t>(by_memory, 64, kMaxPanelRows);
}

std::int32_t integer_block_columns(std::int64_t nanimals) {
  return 8 * product_block_columns(nanimals);
}

namespace {

// Expected genotypes that are all hard calls (0, 1, 2 or missing) on the used markers, as a
// genotype file written as dosages: they take the integer product too, so that the same genotypes
// give the same G in every layout.
bool hard_calls_only(const GenotypeStore& store, const MarkerScaling& ms) {
  bool hard = true;
#pragma omp parallel for schedule(dynamic, 64) reduction(&& : hard)
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    const double* row = store.value_row(i);
    for (const std::int32_t l : ms.locus) {
      const double x = row[l];
      hard = hard && (GenotypeStore::missing(x) || x == 0.0 || x == 1.0 || x == 2.0);
    }
  }
  return hard;
}

}  // namespace

bool integer_product_applies(const GenotypeStore& store, const MarkerScaling& ms) {
  if (store.datatype < 1 || store.datatype > 3) return false;
  if (ms.nloci() == 0 || store.nanimals == 0) return false;
  const double f = ms.colfactor[0];
  if (!std::isfinite(f)) return false;
  for (const double c : ms.colfactor) {
    if (c != f) return false;
  }
  double missing = 0.0;
  for (const double m : ms.animnmk) missing += m;
  if (missing > kMaxMissingShare * static_cast<double>(store.nanimals) * ms.nloci()) return false;
  return store.datatype != 3 || hard_calls_only(store, ms);
}

namespace {

// The factors of the final pass.
Factors row_factors(const MarkerScaling& ms) {
  const auto n = static_cast<std::int64_t>(ms.rowfactor.size());
  Factors f;
  f.rf.resize(static_cast<std::size_t>(n));
  f.corr.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const Pair p = exact_product(ms.rowfactor[i], ms.colfactor[0]);
    f.rf[i] = p.hi;
    f.corr[i] = p.hi != 0.0 ? p.lo / p.hi : 0.0;
  }
  return f;
}

// Loads the blocks of markers in turn and hands each, with the 32-bit panel of panel_size
// elements, to add(blk, panel).
template <class Add>
void over_marker_blocks(const GenotypeStore& store, const MarkerScaling& ms,
                        const std::string& label, std::int64_t panel_size, Add&& add) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  const std::int32_t bmax = std::min(integer_block_columns(n), nloci);
  Block blk;
  blk.x = allocate("xmk",
                   [&] { return std::vector<std::uint8_t>(static_cast<std::size_t>(n * bmax)); });
  std::vector<std::int32_t> panel = allocate(
      "panel", [&] { return std::vector<std::int32_t>(static_cast<std::size_t>(panel_size)); });
  Progress progress(label, nloci);
  for (std::int32_t j0 = 0; j0 < nloci; j0 += bmax) {
    progress.update(j0);
    blk.j0 = j0;
    blk.width = std::min(bmax, nloci - j0);
    load_block(store, ms, blk);
    add(blk, panel);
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
    // Both missing, after the terms of the block as add_missing_pairs adds them.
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
