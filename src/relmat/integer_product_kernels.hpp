#pragma once
// The inner loops of the integer product of G. Each has a version for AVX-512 picked at run time
// beside the baseline one; all versions give the same bits (the same sums in the same order, no
// fused multiply-add), so G does not depend on the processor or the number of threads.

#include <cstdint>
#include <vector>

namespace gm {

// out[i] += c[i] for i < rows: a row of the 32-bit X X' panel into a column of G.
void add_int32(double* out, const std::int32_t* c, std::int64_t rows);

// out[i] += sum_t weight[cols[t]] * x[i + cols[t] * ldx] over t < count, i < rows: the columns of
// the block's codes (0, 1, 2) at the markers where one animal misses its genotype, weighted by 2p.
// Two columns at a time, each row's pair of codes picks its sum from a table of 9.
void add_weighted_columns(double* out, std::int64_t rows, const std::uint8_t* x, std::int64_t ldx,
                          const std::int32_t* cols, std::int64_t count, const double* weight);

// Over rows i0 .. i1-1 of column jj of the block (classes 0 .. 3): appends (i, jj) of every
// missing genotype to missing, sets it to 0, and adds cc * x(i) into b[i].
void scan_class_column(std::uint8_t* col, std::int64_t i0, std::int64_t i1, std::int32_t jj,
                       double cc, double* b,
                       std::vector<std::pair<std::int64_t, std::int32_t>>& missing);

}  // namespace gm
