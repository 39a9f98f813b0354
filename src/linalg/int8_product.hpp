#pragma once
// Exact products of small non-negative integer codes (0 .. 127) with 32-bit sums, by oneDNN's
// 8-bit integer GEMM (AVX-512 VNNI where the processor has it). Exact while every sum stays below
// 2^31, e.g. codes 0 .. 2 over fewer than 2^29 columns.

#include <cstdint>

namespace gm {

// X is column-major with leading dimension ldx: element (i, j) at x[i + j * ldx], codes 0 .. 127.
// Computes c[(k - k0) * p + (i - i0)] = sum_j X(k, j) X(i, j) over k0 <= k < k0 + m and
// i0 <= i < i0 + p, j < ncols: a block of X X' whose p columns are contiguous for each k.
void int8_cross_product(const std::uint8_t* x, std::int64_t ldx, std::int64_t ncols,
                        std::int64_t k0, std::int64_t m, std::int64_t i0, std::int64_t p,
                        std::int32_t* c);

}  // namespace gm
