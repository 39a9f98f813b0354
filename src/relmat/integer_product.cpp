#include "relmat/integer_product.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "linalg/int8_product.hpp"
#include "relmat/genomic_product.hpp"

namespace gm {

namespace {

// Above this share of missing genotypes the missing terms (n per missing genotype) cost more than
// the double product saves.
constexpr double kMaxMissingShare = 0.2;
constexpr std::int64_t kRowChunk = 1024;  // rows per task of the passes over a block
constexpr std::int64_t kTile = 64;        // square tiles of the final pass over G

// The per-block state: classes (then x with missing as 0) and the missing genotypes listed by
// animal and by marker.
struct Block {
  std::int32_t j0 = 0, width = 0;
  std::vector<std::uint8_t> x;               // n x width, column-major
  std::vector<std::int64_t> by_animal_start;  // n + 1
  std::vector<std::int32_t> by_animal;        // block columns, ascending for each animal
  std::vector<std::int64_t> by_marker_start;  // width + 1
  std::vector<std::int64_t> by_marker;        // animals, ascending for each marker
};

std::int64_t panel_rows(std::int64_t n) {
  // The int32 panel takes at most about 64 MB.
  const std::int64_t by_memory = (std::int64_t{64} << 20) / (4 * std::max<std::int64_t>(n, 1));
  return std::clamp<std::int64_t>(by_memory, 64, 512);
}

// Fills the classes, adds each row's sum of xv * cc into b, lists the missing genotypes and sets
// them to 0 in x.
void load_block(const GenotypeStore& store, const MarkerScaling& ms, Block& blk,
                std::vector<double>& b) {
  const std::int64_t n = store.nanimals;
  const std::int32_t w = blk.width;
  std::vector<double> term(4 * static_cast<std::size_t>(w));
  for (std::int32_t jj = 0; jj < w; ++jj) {
    const std::int32_t j = blk.j0 + jj;
    const double cc = ms.freqa2[j] + ms.freqa2[j];
    term[4 * jj] = 0.0;
    term[4 * jj + 1] = cc;
    term[4 * jj + 2] = 2.0 * cc;
    term[4 * jj + 3] = ms.missing_value[j] * cc;
  }
  std::vector<std::int64_t> count(n, 0);
  std::uint8_t* x = blk.x.data();
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t r0 = 0; r0 < n; r0 += kRowChunk) {
    const std::int64_t r1 = std::min(n, r0 + kRowChunk);
    fill_class_block(store, ms, blk.j0, w, r0, r1, x);
    for (std::int32_t jj = 0; jj < w; ++jj) {
      const std::uint8_t* col = x + static_cast<std::int64_t>(jj) * n;
      const double* t = term.data() + 4 * jj;
      for (std::int64_t i = r0; i < r1; ++i) {
        b[i] += t[col[i]];
        count[i] += col[i] == kMissingClass;
      }
    }
  }
  blk.by_animal_start.assign(n + 1, 0);
  for (std::int64_t i = 0; i < n; ++i) blk.by_animal_start[i + 1] = blk.by_animal_start[i] + count[i];
  blk.by_animal.resize(blk.by_animal_start[n]);
  blk.by_marker_start.assign(static_cast<std::size_t>(w) + 1, 0);
  if (blk.by_animal.empty()) return;
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t r0 = 0; r0 < n; r0 += kRowChunk) {
    const std::int64_t r1 = std::min(n, r0 + kRowChunk);
    std::vector<std::int64_t> next(blk.by_animal_start.begin() + r0,
                                   blk.by_animal_start.begin() + r1);
    for (std::int32_t jj = 0; jj < w; ++jj) {
      std::uint8_t* col = x + static_cast<std::int64_t>(jj) * n;
      for (std::int64_t i = r0; i < r1; ++i) {
        if (col[i] != kMissingClass) continue;
        blk.by_animal[next[i - r0]++] = jj;
        col[i] = 0;
      }
    }
  }
  for (const std::int32_t jj : blk.by_animal) ++blk.by_marker_start[jj + 1];
  for (std::int32_t jj = 0; jj < w; ++jj) blk.by_marker_start[jj + 1] += blk.by_marker_start[jj];
  blk.by_marker.resize(blk.by_animal.size());
  std::vector<std::int64_t> next(blk.by_marker_start.begin(), blk.by_marker_start.end() - 1);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
      blk.by_marker[next[blk.by_animal[t]]++] = i;
    }
  }
}

// X X' of the block into the upper triangle of g, a panel of rows at a time.
void add_cross_product(const Block& blk, std::int64_t n, std::vector<std::int32_t>& panel,
                       double* g) {
  const std::int64_t p_max = panel_rows(n);
  for (std::int64_t i0 = 0; i0 < n; i0 += p_max) {
    const std::int64_t p = std::min(p_max, n - i0);
    int8_cross_product(blk.x.data(), n, blk.width, i0, n - i0, i0, p, panel.data());
    const std::int32_t* c = panel.data();
#pragma omp parallel for schedule(static)
    for (std::int64_t k = i0; k < n; ++k) {
      const std::int32_t* ck = c + (k - i0) * p;
      double* gk = g + k * n;
      const std::int64_t i1 = std::min(i0 + p, k + 1);
      for (std::int64_t i = i0; i < i1; ++i) gk[i] += ck[i - i0];
    }
  }
}

// The terms of the missing genotypes of animal k: column k of g gets e_j x(:, j) for every marker
// j missing in k (rows above k: its share of the upper entries; rows below: the lower triangle
// holds it until the final pass moves it to the upper entry (k, i)), and e_j^2 at the rows of the
// other animals missing j up to k (both genotypes filled).
void add_missing_terms(const Block& blk, const MarkerScaling& ms, std::int64_t n, double* g) {
  if (blk.by_animal.empty()) return;
  constexpr std::int64_t kChunk = 512;  // a stretch of column k that stays in L1
#pragma omp parallel for schedule(dynamic, 16)
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int32_t* miss = blk.by_animal.data() + blk.by_animal_start[k];
    const std::int64_t nmiss = blk.by_animal_start[k + 1] - blk.by_animal_start[k];
    if (nmiss == 0) continue;
    double* gk = g + k * n;
    auto column = [&](std::int64_t t) {
      return blk.x.data() + static_cast<std::int64_t>(miss[t]) * n;
    };
    auto e = [&](std::int64_t t) { return ms.missing_value[blk.j0 + miss[t]]; };
    for (std::int64_t c0 = 0; c0 < n; c0 += kChunk) {
      const std::int64_t c1 = std::min(n, c0 + kChunk);
      std::int64_t t = 0;
      for (; t + 4 <= nmiss; t += 4) {
        const std::uint8_t *x0 = column(t), *x1 = column(t + 1), *x2 = column(t + 2),
                           *x3 = column(t + 3);
        const double e0 = e(t), e1 = e(t + 1), e2 = e(t + 2), e3 = e(t + 3);
        for (std::int64_t i = c0; i < c1; ++i) {
          gk[i] += (e0 * x0[i] + e1 * x1[i]) + (e2 * x2[i] + e3 * x3[i]);
        }
      }
      for (; t < nmiss; ++t) {
        const std::uint8_t* x0 = column(t);
        const double e0 = e(t);
        for (std::int64_t i = c0; i < c1; ++i) gk[i] += e0 * x0[i];
      }
    }
    for (std::int64_t t = 0; t < nmiss; ++t) {
      const double e2 = e(t) * e(t);
      const std::int64_t* rows = blk.by_marker.data() + blk.by_marker_start[miss[t]];
      const std::int64_t* end = blk.by_marker.data() + blk.by_marker_start[miss[t] + 1];
      for (; rows != end && *rows <= k; ++rows) gk[*rows] += e2;
    }
  }
}

// The upper entry (i, k) gets the lower one (k, i), the centring and the factors; then it is
// mirrored.
void finish(Matrix& g, const std::vector<double>& b, double q, const std::vector<double>& rf) {
  const std::int64_t n = g.rows();
  double* a = g.data();
  const std::int64_t ntiles = (n + kTile - 1) / kTile;
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t kt = 0; kt < ntiles; ++kt) {
    const std::int64_t k0 = kt * kTile, k1 = std::min(n, k0 + kTile);
    for (std::int64_t i0 = 0; i0 < k1; i0 += kTile) {
      const std::int64_t i1 = std::min(n, i0 + kTile);
      for (std::int64_t k = k0; k < k1; ++k) {
        for (std::int64_t i = i0; i < std::min(i1, k + 1); ++i) {
          const double lower = i < k ? a[k + i * n] : 0.0;
          const double s = ((a[i + k * n] + lower) - b[i] - b[k]) + q;
          const double v = (rf[i] * rf[k]) * s;
          a[i + k * n] = v;
          a[k + i * n] = v;
        }
      }
    }
  }
}

}  // namespace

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

void integer_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  if (n == 0 || nloci == 0) return;
  const std::int32_t bmax = std::min(integer_block_columns(n), nloci);
  Block blk;
  blk.x = allocate("xmk", [&] { return std::vector<std::uint8_t>(static_cast<std::size_t>(n * bmax)); });
  std::vector<std::int32_t> panel = allocate(
      "panel", [&] { return std::vector<std::int32_t>(static_cast<std::size_t>(panel_rows(n) * n)); });
  std::vector<double> b(n, 0.0);
  double q = 0.0;
  for (std::int32_t j = 0; j < nloci; ++j) {
    const double cc = ms.freqa2[j] + ms.freqa2[j];
    q += cc * cc;
  }
  for (std::int32_t j0 = 0; j0 < nloci; j0 += bmax) {
    blk.j0 = j0;
    blk.width = std::min(bmax, nloci - j0);
    load_block(store, ms, blk, b);
    add_cross_product(blk, n, panel, g.data());
    add_missing_terms(blk, ms, n, g.data());
  }
  std::vector<double> rf(n);
  for (std::int64_t i = 0; i < n; ++i) rf[i] = ms.rowfactor[i] * ms.colfactor[0];
  finish(g, b, q, rf);
}

}  // namespace gm
