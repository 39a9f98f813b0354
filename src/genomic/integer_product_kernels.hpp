#pragma once
// The inner loops of the integer product of G. Each has a version for AVX-512 picked at run time
// beside the baseline one; all versions give the same bits (the same sums in the same order, no
// fused multiply-add), so G does not depend on the processor or the number of threads.

#include <cstdint>
#include <vector>

namespace gm {

// out[i] += ((c[i] - hi[i]) - hk) - (lo[i] + lk) for i < rows: a row of the 32-bit X X' panel of a
// block of markers into a column of G, centred. hi + lo is an animal's centring term of the block
// (integer_product_common.hpp): the hi parts lie on a grid that keeps (c - hi) - hk exact, so each
// element takes one rounding of its block's centred sum, whatever the size of X X'.
void add_centred_int32(double* out, const std::int32_t* c, std::int64_t rows, const double* hi,
                       const double* lo, double hk, double lk);

// The same, then out[i] += terms[i]: both in one pass over out, with the bits of two passes.
void add_centred_int32_terms(double* out, const std::int32_t* c, std::int64_t rows,
                             const double* hi, const double* lo, double hk, double lk,
                             const double* terms);

// An exact sum or product as an unevaluated pair hi + lo.
struct ExactPair {
  double hi = 0.0, lo = 0.0;
};

// Dekker's split of a into two halves of 26 bits, whose products with another's are exact.
inline ExactPair split_halves(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double h = c - (c - a);
  return {h, a - h};
}

// Dekker's product a b = hi + lo: exact without a fused multiply-add, so the same bits on every
// processor and in every vector width.
inline ExactPair exact_product(double a, double b) {
  const double p = a * b;
  const ExactPair x = split_halves(a), y = split_halves(b);
  return {p, ((x.hi * y.hi - p) + (x.hi * y.lo + x.lo * y.hi)) + x.lo * y.lo};
}

// s rf_a rf_b (1 + corr_a + corr_b), the product of s and two row factors rf (1 + corr) held as a
// rounded value and a relative remainder, rounded once (to within a tiny fraction of a unit in the
// last place): Dekker's exact products, no fused multiply-add, so the same bits everywhere; the
// same value whichever factor comes first.
inline double scaled(double s, double rf_a, double corr_a, double rf_b, double corr_b) {
  const ExactPair p = exact_product(rf_a, rf_b);
  const double p_lo = p.lo + p.hi * (corr_a + corr_b);
  const ExactPair t = exact_product(s, p.hi);
  return t.hi + (t.lo + s * p_lo);
}

// v[i] = scaled(v[i], rf[i], corr[i], rf_b, corr_b) for i < count.
void scale_by_factors(double* v, std::int64_t count, const double* rf, const double* corr,
                      double rf_b, double corr_b);

// out[i] += sum_t weight[cols[t]] * (x[i + cols[t] * ldx] - centre[cols[t]]) over t < count,
// i < rows: the centred columns of the block's codes (0, 1, 2) at the markers where one animal
// misses its genotype, weighted by 2p. Centred terms keep the sums near the size of G's entries.
// Two columns at a time, each row's pair of codes picks its sum from a table of 9.
void add_weighted_columns(double* out, std::int64_t rows, const std::uint8_t* x, std::int64_t ldx,
                          const std::int32_t* cols, std::int64_t count, const double* weight,
                          const double* centre);

// The missing terms of a column of G are formed for a chunk of kChunkRows rows of a panel at a
// time, from a copy of the chunk's codes in which every marker's codes lie together: the chunk's
// codes of a whole block of markers (512 KB at most) stay in the core's cache while every column
// of G takes its terms, instead of each missing genotype fetching its marker's codes of the panel
// anew.
inline constexpr std::int64_t kChunkRows = 128;

// Copies rows r0 .. r0 + rows - 1 (rows <= kChunkRows) of the width codes columns of x (leading
// dimension ldx) to chunk: column jj's codes at chunk[jj * kChunkRows], zero past rows, the rows
// of each group of 64 in the order that chunk_missing_terms reads them.
void copy_code_chunk(const std::uint8_t* x, std::int64_t ldx, std::int32_t width, std::int64_t r0,
                     std::int64_t rows, std::uint8_t* chunk);

// The weighted centred codes of a column jj of the block, (x - cc_j) e_j for x = 0, 1, 2, at
// values[4 jj + x] (values[4 jj + 3] is 0): the two terms of a pair of markers that
// add_weighted_columns takes from its table.
void set_code_values(double v[4], double e, double cc);

// terms[i] = the sum that add_weighted_columns forms from zero for row i over the columns cols
// (count of them), with the same bits, for the kChunkRows rows of a chunk copied by
// copy_code_chunk; values as set_code_values leaves them.
void chunk_missing_terms(double* terms, const std::uint8_t* chunk, const std::int32_t* cols,
                         std::int64_t count, const double* values);

// Over rows i0 .. i1-1 of column jj of the block (classes 0 .. 3): appends (i, jj) of every
// missing genotype to missing, sets it to 0, and adds cc_hi * x(i) into hi[i] and cc_lo * x(i)
// into lo[i] (cc = cc_hi + cc_lo, cc_hi on the grid of the centring terms: hi stays exact).
void scan_class_column(std::uint8_t* col, std::int64_t i0, std::int64_t i1, std::int32_t jj,
                       double cc_hi, double cc_lo, double* hi, double* lo,
                       std::vector<std::pair<std::int64_t, std::int32_t>>& missing);

}  // namespace gm
