#pragma once
// What the whole product, the rows of a part and the shares of a distributed run of the integer
// product (integer_product.hpp) have in common: the block of markers with its centring terms and
// its missing genotypes, the chunks of codes its missing terms are formed from, the row factors of
// the final pass and the walk over the blocks. Used by the integer_product_*.cpp files only.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "genomic/integer_product.hpp"
#include "genomic/integer_product_kernels.hpp"
#include "support/error.hpp"
#include "support/progress.hpp"

namespace gm::integer_detail {

constexpr std::int64_t kRowChunk = 512;  // rows per task of the passes over a block

// out[i] += terms[i], i < rows.
inline void add_doubles(double* out, const double* terms, std::int64_t rows) {
  for (std::int64_t i = 0; i < rows; ++i) out[i] += terms[i];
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
void load_block(const GenotypeStore& store, const MarkerScaling& ms, Block& blk);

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
std::int64_t chunk_bytes(std::int64_t p, std::int32_t width);

// Lists the rows of chunk c (r0 .. r0 + nrows - 1) that miss each block column, for
// add_chunk_missing_pairs.
void list_chunk_missing(const Block& blk, Scratch& s, std::int64_t c, std::int64_t r0,
                        std::int64_t nrows);

// The row factors r(i) f of M, each as the rounded product rf and the relative remainder corr =
// (r(i) f - rf) / rf: a rounded factor would shift a whole row, or all of G, the same way.
struct Factors {
  std::vector<double> rf, corr;
  double scale(double s, std::int64_t a, std::int64_t c) const {
    return scaled(s, rf[a], corr[a], rf[c], corr[c]);
  }
};

// The factors of the final pass.
Factors row_factors(const MarkerScaling& ms);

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

}  // namespace gm::integer_detail
