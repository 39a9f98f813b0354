#include "linalg/int8_product.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <random>
#include <vector>

#include "linalg/threads.hpp"

extern "C" int openblas_get_num_threads();

namespace gm {
namespace {

// Blocks of X X' at offsets, against plain integer sums: codes up to 127 over enough columns that
// any 16-bit intermediate sum would saturate, and odd sizes.
TEST(Int8CrossProduct, ExactBlocksOfXXt) {
  const std::int64_t n = 37, ncols = 1031;
  for (const int top : {2, 127}) {
    SCOPED_TRACE("codes 0 .. " + std::to_string(top));
    std::mt19937 rng(7);
    std::vector<std::uint8_t> x(n * ncols);
    for (auto& v : x) v = static_cast<std::uint8_t>(rng() % (top + 1));
    struct Block {
      std::int64_t k0, m, i0, p;
    };
    for (const Block b : {Block{0, n, 0, n}, Block{5, 32, 5, 7}, Block{30, 7, 11, 1}}) {
      std::vector<std::int32_t> c(b.m * b.p, -1);
      int8_cross_product(x.data(), n, ncols, b.k0, b.m, b.i0, b.p, c.data());
      for (std::int64_t k = b.k0; k < b.k0 + b.m; ++k) {
        for (std::int64_t i = b.i0; i < b.i0 + b.p; ++i) {
          std::int64_t sum = 0;
          for (std::int64_t j = 0; j < ncols; ++j) sum += x[k + j * n] * x[i + j * n];
          ASSERT_EQ(c[(k - b.k0) * b.p + (i - b.i0)], sum) << "k " << k << ", i " << i;
        }
      }
    }
  }
}

// One setting for the program's loops, OpenBLAS and (through OpenMP) oneDNN; 0 means every core.
TEST(Threads, OneSettingForEveryLibrary) {
  EXPECT_EQ(set_threads(1), 1);
  EXPECT_EQ(thread_count(), 1);
  EXPECT_EQ(openblas_get_num_threads(), 1);
  EXPECT_EQ(set_threads(0), omp_get_num_procs());
  EXPECT_EQ(thread_count(), omp_get_num_procs());
  EXPECT_EQ(openblas_get_num_threads(), omp_get_num_procs());
}

}  // namespace
}  // namespace gm
