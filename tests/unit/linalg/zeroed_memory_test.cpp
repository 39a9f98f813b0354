// Large matrices come from mapped pages: they must be zero, whole and writable at every size, and
// give their pages back whole.

#include "linalg/zeroed_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "linalg/matrix.hpp"

namespace gm {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(ZeroedMemory, LargeAndSmallBlocksAreZeroWritableAndAligned) {
  // Below the mapped size, at it, and odd sizes above it (not whole huge pages).
  for (const std::size_t bytes :
       {std::size_t{100}, std::size_t{8} << 20, (std::size_t{8} << 20) + 8,
        std::size_t{9699328} + 24, std::size_t{21} << 20}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 2; ++round) {  // a second block after the first was freed
      auto* p = static_cast<unsigned char*>(allocate_zeroed(bytes));
      ASSERT_NE(p, nullptr);
      std::size_t nonzero = 0;
      for (std::size_t i = 0; i < bytes; ++i) nonzero += p[i] != 0;
      EXPECT_EQ(nonzero, 0u);
      std::memset(p, 0xA5, bytes);  // every byte writable
      // (Under the address sanitizer every block comes from calloc, so that it checks them.)
      if (bytes >= (std::size_t{8} << 20) && !kSanitized) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t{2} << 20), 0u);
      }
      free_zeroed(p, bytes);
    }
  }
}

TEST(ZeroedMemory, MatricesAreZeroAndCopiesIndependent) {
  Matrix a(1111, 1103, "a");  // 9.8 MB: mapped
  double sum = 0.0;
  for (std::int64_t j = 0; j < a.cols(); ++j) {
    for (std::int64_t i = 0; i < a.rows(); ++i) sum += a(i, j) != 0.0;
  }
  EXPECT_EQ(sum, 0.0);
  a(1110, 1102) = 3.0;
  Matrix b = a;
  b(1110, 1102) = 4.0;
  EXPECT_EQ(a(1110, 1102), 3.0);
  a.release();
  EXPECT_TRUE(a.empty());
  Matrix c(1111, 1103, "c");
  EXPECT_EQ(c(1110, 1102), 0.0);
}

}  // namespace
}  // namespace gm
