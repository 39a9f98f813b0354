#include "relmat/integer_product.hpp"

#include "textio/progress.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "linalg/int8_product.hpp"
#include "relmat/genomic_product.hpp"
#include "relmat/integer_product_kernels.hpp"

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
  std::vector<std::uint8_t> x;                // n x width, column-major
  std::vector<std::int64_t> by_animal_start;  // n + 1
  std::vector<std::int32_t> by_animal;        // block columns, ascending for each animal
  std::vector<std::int64_t> by_marker_start;  // width + 1
  std::vector<std::int64_t> by_marker;        // animals, ascending for each marker
};

// Fills the classes, adds each row's sum of xv * cc into b, lists the missing genotypes and sets
// them to 0 in x.
void load_block(const GenotypeStore& store, const MarkerScaling& ms, Block& blk,
                std::vector<double>& b) {
  const std::int64_t n = store.nanimals;
  const std::int32_t w = blk.width;
  const std::int64_t nchunks = (n + kRowChunk - 1) / kRowChunk;
  std::vector<std::vector<std::pair<std::int64_t, std::int32_t>>> found(nchunks);
  std::uint8_t* x = blk.x.data();
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t c = 0; c < nchunks; ++c) {
    const std::int64_t r0 = c * kRowChunk, r1 = std::min(n, r0 + kRowChunk);
    fill_class_block(store, ms, blk.j0, w, r0, r1, x);
    for (std::int32_t jj = 0; jj < w; ++jj) {
      const std::int32_t j = blk.j0 + jj;
      scan_class_column(x + static_cast<std::int64_t>(jj) * n, r0, r1, jj,
                        ms.freqa2[j] + ms.freqa2[j], b.data(), found[c]);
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
  // The filled genotype 2p of a missing one, times cc, into b.
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
      const std::int32_t j = blk.j0 + blk.by_animal[t];
      b[i] += ms.missing_value[j] * (ms.freqa2[j] + ms.freqa2[j]);
    }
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

// One pass over G per block, a panel of rows p at a time (its codes stay in cache): X X' of the
// block into the upper entries, and the terms of the missing genotypes of animal k into column k:
// e_j x(:, j) for every marker j that k misses. Rows above k get their share of the upper entry;
// rows below k go to the lower triangle until the final pass moves them to the upper entry (k, i).
void add_block(const Block& blk, const MarkerScaling& ms, std::int64_t n,
               std::vector<std::int32_t>& panel, double* g) {
  const std::int64_t p_max = integer_panel_rows(n);
  const double* weight = ms.missing_value.data() + blk.j0;
  for (std::int64_t i0 = 0; i0 < n; i0 += p_max) {
    const std::int64_t p = std::min(p_max, n - i0);
    int8_cross_product(blk.x.data(), n, blk.width, i0, n - i0, i0, p, panel.data());
    const std::int32_t* c = panel.data();
#pragma omp parallel for schedule(dynamic, 16)
    for (std::int64_t k = 0; k < n; ++k) {
      double* gk = g + k * n + i0;
      if (k >= i0) add_int32(gk, c + (k - i0) * p, std::min(p, k + 1 - i0));
      const std::int64_t first = blk.by_animal_start[k];
      add_weighted_columns(gk, p, blk.x.data() + i0, n, blk.by_animal.data() + first,
                           blk.by_animal_start[k + 1] - first, weight);
    }
  }
}

// Both genotypes missing: e_j^2 at (i, k) for i <= k, i.e. at the rows up to k of the other animals
// that miss a marker k misses.
void add_missing_pairs(const Block& blk, const MarkerScaling& ms, std::int64_t n, double* g) {
  if (blk.by_animal.empty()) return;
#pragma omp parallel for schedule(dynamic, 64)
  for (std::int64_t k = 0; k < n; ++k) {
    double* gk = g + k * n;
    for (std::int64_t t = blk.by_animal_start[k]; t < blk.by_animal_start[k + 1]; ++t) {
      const std::int32_t jj = blk.by_animal[t];
      const double e = ms.missing_value[blk.j0 + jj];
      const double e2 = e * e;
      const std::int64_t* rows = blk.by_marker.data() + blk.by_marker_start[jj];
      const std::int64_t* end = blk.by_marker.data() + blk.by_marker_start[jj + 1];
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

std::int64_t integer_panel_rows(std::int64_t nanimals) {
  const std::int64_t by_memory =
      (std::int64_t{64} << 20) / (4 * std::max<std::int64_t>(nanimals, 1));
  return std::clamp<std::int64_t>(by_memory, 64, 512);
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

// What the final pass needs besides the sums: b_i, q and the row factors r(i) f.
struct FinalTerms {
  std::vector<double> b;
  double q = 0.0;
  std::vector<double> rf;
};

// Loads the blocks of markers in turn and hands each, with the 32-bit panel, to add(blk, panel).
template <class Add>
FinalTerms over_marker_blocks(const GenotypeStore& store, const MarkerScaling& ms,
                            const std::string& label, Add&& add) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  FinalTerms c;
  c.b.assign(static_cast<std::size_t>(n), 0.0);
  for (std::int32_t j = 0; j < nloci; ++j) {
    const double cc = ms.freqa2[j] + ms.freqa2[j];
    c.q += cc * cc;
  }
  const std::int32_t bmax = std::min(integer_block_columns(n), nloci);
  Block blk;
  blk.x = allocate("xmk",
                   [&] { return std::vector<std::uint8_t>(static_cast<std::size_t>(n * bmax)); });
  std::vector<std::int32_t> panel = allocate("panel", [&] {
    return std::vector<std::int32_t>(static_cast<std::size_t>(integer_panel_rows(n) * n));
  });
  Progress progress(label, nloci);
  for (std::int32_t j0 = 0; j0 < nloci; j0 += bmax) {
    progress.update(j0);
    blk.j0 = j0;
    blk.width = std::min(bmax, nloci - j0);
    load_block(store, ms, blk, c.b);
    add(blk, panel);
  }
  c.rf.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) c.rf[i] = ms.rowfactor[i] * ms.colfactor[0];
  return c;
}

}  // namespace

void integer_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g) {
  const std::int64_t n = store.nanimals;
  if (n == 0 || ms.nloci() == 0) return;
  const FinalTerms c = over_marker_blocks(
      store, ms, "computing G = MM'", [&](const Block& blk, std::vector<std::int32_t>& panel) {
        add_block(blk, ms, n, panel, g.data());
        add_missing_pairs(blk, ms, n, g.data());
      });
  finish(g, c.b, c.q, c.rf);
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
  std::vector<double> lower;
  std::vector<double> diag;  // the upper entries (i, i) of every animal
  std::int64_t at(std::int64_t i, std::int64_t k) const {
    return (k - cols.first) + (i - rows.first) * cols.size();
  }
  double& up(std::int64_t i, std::int64_t k) { return upper[at(i, k)]; }
  double& low(std::int64_t i, std::int64_t k) { return lower[at(i, k)]; }
};

// X X' of the block: the elements of span of the part's rows, a panel of rows at a time (each
// panel only at the columns its own rows need, so the part computes its piece of the triangle and
// little more), and the diagonal of every animal.
void add_part_cross_products(const Block& blk, RowSpan span, PartSums& ps,
                             std::vector<std::int32_t>& panel) {
  const std::int64_t p_max = integer_panel_rows(ps.n);
  for (std::int64_t i0 = ps.rows.first; i0 < ps.rows.end; i0 += p_max) {
    const std::int64_t p = std::min(p_max, ps.rows.end - i0);
    const RowRange cols = span_columns({i0, i0 + p}, ps.n, span);
    const std::int64_t width = cols.size();
    int8_cross_product(blk.x.data(), ps.n, blk.width, i0, p, cols.first, width, panel.data());
#pragma omp parallel for schedule(static)
    for (std::int64_t i = i0; i < i0 + p; ++i) {
      add_int32(&ps.up(i, cols.first), panel.data() + (i - i0) * width, width);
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
    add_int32(&ps.diag[r0], sum, r1 - r0);
  }
}

// The terms of the missing genotypes: those of animal k (its markers weighted by 2p, against the
// codes of the other animal) go to the entry in column k, so to upper for the rows up to k and to
// lower below; then both missing, e^2, into upper, marker by marker.
// The elements (i, k) of column k that a part of span needs: rows up to k (upper), from k on
// (lower), or all of the part's rows.
RowRange needed_rows(RowRange rows, std::int64_t k, RowSpan span) {
  switch (span) {
    case RowSpan::Upper:
      return {rows.first, std::max(rows.first, std::min(rows.end, k + 1))};
    case RowSpan::Lower:
      return {std::min(rows.end, std::max(rows.first, k)), rows.end};
    case RowSpan::Both:
      break;
  }
  return rows;
}

constexpr std::int64_t kTileColumns = 64;  // columns whose part rows are turned into one buffer

void add_part_missing_terms(const Block& blk, const MarkerScaling& ms, RowSpan span,
                            std::int64_t c0, std::int64_t c1, PartSums& ps) {
  const double* weight = ms.missing_value.data() + blk.j0;
  const std::int64_t first = ps.rows.first, nr = ps.rows.size(), n = ps.n;
  auto list = [&](std::int64_t k) { return blk.by_animal.data() + blk.by_animal_start[k]; };
  auto count = [&](std::int64_t k) { return blk.by_animal_start[k + 1] - blk.by_animal_start[k]; };
  auto at = [&](std::int64_t i, std::int64_t k) -> double& {
    return i <= k ? ps.up(i, k) : ps.low(i, k);
  };
#pragma omp parallel
  {
    std::vector<double> t(static_cast<std::size_t>(kTileColumns * nr));
    // Columns k that miss genotypes, their terms for the part's rows: a tile of columns at a time
    // is copied so that each column's rows are contiguous (the part holds rows contiguous).
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t kb = c0; kb < c1; kb += kTileColumns) {
      const std::int64_t ke = std::min(c1, kb + kTileColumns);
      bool any = false;
      for (std::int64_t k = kb; k < ke; ++k) any = any || count(k) > 0;
      if (!any) continue;
      // Only the rows some column of the tile needs (the span's rows of its first and last).
      const RowRange lo = needed_rows(ps.rows, kb, span), hi = needed_rows(ps.rows, ke - 1, span);
      const RowRange tile_rows{std::min(lo.first, hi.first), std::max(lo.end, hi.end)};
      for (std::int64_t i = tile_rows.first; i < tile_rows.end; ++i) {
        for (std::int64_t k = kb; k < ke; ++k) t[(k - kb) * nr + (i - first)] = at(i, k);
      }
      for (std::int64_t k = kb; k < ke; ++k) {
        const RowRange r = needed_rows(ps.rows, k, span);
        if (count(k) == 0 || r.size() == 0) continue;
        add_weighted_columns(t.data() + (k - kb) * nr + (r.first - first), r.size(),
                             blk.x.data() + r.first, n, list(k), count(k), weight);
      }
      for (std::int64_t i = tile_rows.first; i < tile_rows.end; ++i) {
        for (std::int64_t k = kb; k < ke; ++k) at(i, k) = t[(k - kb) * nr + (i - first)];
      }
    }
    // A row i of the part that misses genotypes: its terms for the columns below it (into upper)
    // and above it (into lower), as far as the span needs them; a panel of columns at a time, so
    // that the codes of the panel's animals stay in cache for every row.
    const std::int64_t panel = integer_panel_rows(n);
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t k0 = c0; k0 < c1; k0 += panel) {
      const std::int64_t k1 = std::min(c1, k0 + panel);
      for (std::int64_t i = first; i < ps.rows.end; ++i) {
        if (count(i) == 0) continue;
        const std::int64_t below = span == RowSpan::Upper ? k0 : std::clamp(i, k0, k1);
        const std::int64_t above = span == RowSpan::Lower ? k1 : std::clamp(i + 1, k0, k1);
        if (below > k0) {
          add_weighted_columns(&ps.up(i, k0), below - k0, blk.x.data() + k0, n, list(i),
                               count(i), weight);
        }
        if (k1 > above) {
          add_weighted_columns(&ps.low(i, above), k1 - above, blk.x.data() + above, n, list(i),
                               count(i), weight);
        }
      }
    }
  }
  if (blk.by_animal.empty()) return;
#pragma omp parallel for schedule(dynamic, 64)
  for (std::int64_t k = c0; k < c1; ++k) {
    for (std::int64_t t = blk.by_animal_start[k]; t < blk.by_animal_start[k + 1]; ++t) {
      const std::int32_t jj = blk.by_animal[t];
      const double e = ms.missing_value[blk.j0 + jj];
      const double e2 = e * e;
      for (std::int64_t r = blk.by_marker_start[jj]; r < blk.by_marker_start[jj + 1]; ++r) {
        const std::int64_t i = blk.by_marker[r];
        if (ps.rows.holds(i)) ps.up(i, k) += e2;
      }
    }
  }
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t t = blk.by_animal_start[i]; t < blk.by_animal_start[i + 1]; ++t) {
      const double e = ms.missing_value[blk.j0 + blk.by_animal[t]];
      ps.diag[i] += e * e;
    }
  }
}

// The final pass of the one-process product, element by element: upper plus lower, the centring
// of row a = min(i, k) before that of row c = max(i, k), then the factors.
void finish_part(PartSums& ps, RowSpan span, const std::vector<double>& b, double q,
                 const std::vector<double>& rf) {
#pragma omp parallel for schedule(static)
  for (std::int64_t i = ps.rows.first; i < ps.rows.end; ++i) {
    const RowRange cols = span_columns({i, i + 1}, ps.n, span);
    for (std::int64_t k = cols.first; k < cols.end; ++k) {
      const std::int64_t a = std::min(i, k), c = std::max(i, k);
      const double lower = i != k ? ps.low(i, k) : 0.0;
      const double s = ((ps.up(i, k) + lower) - b[a] - b[c]) + q;
      ps.up(i, k) = (rf[a] * rf[c]) * s;
    }
  }
  for (std::int64_t i = 0; i < ps.n; ++i) {
    const double s = ((ps.diag[i] + 0.0) - b[i] - b[i]) + q;
    ps.diag[i] = (rf[i] * rf[i]) * s;
  }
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
    return std::vector<double>(static_cast<std::size_t>(cols.size() * rows.size()), 0.0);
  });
  const FinalTerms c =
      over_marker_blocks(store, ms, "computing the part's rows of G = MM'",
                         [&](const Block& blk, std::vector<std::int32_t>& panel) {
                           add_part_cross_products(blk, span, ps, panel);
                           add_part_missing_terms(blk, ms, span, c0, c1, ps);
                         });
  finish_part(ps, span, c.b, c.q, c.rf);
  diag = std::move(ps.diag);
}

}  // namespace gm
