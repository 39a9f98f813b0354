#pragma once
// The inner loops of the integer product of G. Each has a version for AVX-512 picked at run time
// beside the baseline one; all versions give the same bits (the same sums in the same order, no
// fused multiply-add), so G does not depend on the processor or the number of threads.

#include <cstdint>
#include <vector>

namespace gm {

// out[i] += ((c[i] - hi[i]) - hk) - (lo[i] + lk) for i < rows: a row of the 32-bit X X' panel of a
// block of markers into a column of G, centred. hi + lo is an animal's centring term of the block
// (integer_product.cpp): the hi parts lie on a grid that keeps (c - hi) - hk exact, so each element
// takes one rounding of its block's centred sum, whatever the size of X X'.
void add_centred_int32(double* out, const std::int32_t* c, std::int64_t rows, const double* hi,
                       const double* lo, double hk, double lk);

// The same, then out[i] += terms[i]: both in one pass over out, with the bits of two passes.
void add_centred_int32_terms(double* out, const std::int32_t* c, std::int64_t rows,
                             const double* hi, const double* lo, double hk, double lk,
                             const double* terms);

// s rf_a rf_b (1 + corr_a + corr_b), the product of s and two row factors rf (1 + corr) held as a
// rounded value and a relative remainder, rounded once (to within a tiny fraction of a unit in the
// last place): Dekker's exact products, no fused multiply-add, so the same bits everywhere; the
// same value whichever factor comes first.
inline double scaled(double s, double rf_a, double corr_a, double rf_b, double corr_b) {
  auto split = [](double x, double& hi, double& lo) {
    const double c = 134217729.0 * x;  // 2^27 + 1
    hi = c - (c - x);
    lo = x - hi;
  };
  double ah, al, bh, bl, ph, pl, sh, sl;
  split(rf_a, ah, al);
  split(rf_b, bh, bl);
  const double p = rf_a * rf_b;
  const double p_err = ((ah * bh - p) + (ah * bl + al * bh)) + al * bl;
  const double p_lo = p_err + p * (corr_a + corr_b);
  const double t = s * p;
  split(s, sh, sl);
  split(p, ph, pl);
  const double t_err = ((sh * ph - t) + (sh * pl + sl * ph)) + sl * pl;
  return t + (t_err + s * p_lo);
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

// Over rows i0 .. i1-1 of column jj of the block (classes 0 .. 3): appends (i, jj) of every
// missing genotype to missing, sets it to 0, and adds cc_hi * x(i) into hi[i] and cc_lo * x(i)
// into lo[i] (cc = cc_hi + cc_lo, cc_hi on the grid of the centring terms: hi stays exact).
void scan_class_column(std::uint8_t* col, std::int64_t i0, std::int64_t i1, std::int32_t jj,
                       double cc_hi, double cc_lo, double* hi, double* lo,
                       std::vector<std::pair<std::int64_t, std::int32_t>>& missing);

}  // namespace gm
