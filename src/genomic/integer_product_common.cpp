#include "genomic/integer_product_common.hpp"

#include <cmath>

#include "genomic/genomic_product.hpp"

namespace gm {

namespace {

// Above this share of missing genotypes the missing terms (n per missing genotype) cost more than
// the double product saves.
constexpr double kMaxMissingShare = 0.2;
constexpr std::int64_t kMaxPanelRows = 512;  // integer_panel_rows is at most this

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

}  // namespace

namespace integer_detail {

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

std::int64_t chunk_bytes(std::int64_t p, std::int32_t width) {
  return (p + kChunkRows - 1) / kChunkRows * kChunkRows * width;
}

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

}  // namespace integer_detail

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

}  // namespace gm
