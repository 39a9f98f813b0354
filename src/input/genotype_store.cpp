#include "input/genotype_store.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace gm {

void GenotypeStore::size_packed() {
  stride = packed_stride(nanimals);
  packed.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(nloci0));
  if (stride == 0) return;                 // no animal: no column
  const std::int64_t from = nanimals / 4;  // the last byte, which may be partly filled
  for (std::int32_t l = 0; l < nloci0; ++l) {
    std::memset(column(l) + from, 0, static_cast<std::size_t>(stride - from));
  }
}

namespace packed {

namespace {

// The four classes of a packed byte, one byte each, as a little-endian word.
constexpr std::array<std::uint32_t, 256> kUnpack = [] {
  std::array<std::uint32_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    t[b] = (b & 3U) | ((b >> 2) & 3U) << 8 | ((b >> 4) & 3U) << 16 | ((b >> 6) & 3U) << 24;
  }
  return t;
}();

constexpr std::uint64_t kLow = 0x5555555555555555ULL;

}  // namespace

void unpack(const std::uint8_t* col, std::int64_t i0, std::int64_t i1, std::uint8_t* out) {
  std::int64_t i = i0;
  for (; i < i1 && (i & 3) != 0; ++i) *out++ = (col[i >> 2] >> (2 * (i & 3))) & 3;
  for (; i + 4 <= i1; i += 4, out += 4) {
    const std::uint32_t w = kUnpack[col[i >> 2]];
    std::memcpy(out, &w, 4);
  }
  for (; i < i1; ++i) *out++ = (col[i >> 2] >> (2 * (i & 3))) & 3;
}

// With the processor's popcount instruction where it has one (the portable build calls a library
// routine for each word).
__attribute__((target_clones("popcnt", "default"))) ClassCounts count(const std::uint8_t* col,
                                                                      std::int64_t n) {
  const std::int64_t bytes = (n + 3) / 4;
  ClassCounts c;
  std::int64_t b = 0;
  auto add = [&](std::uint64_t w) {
    const std::uint64_t lo = w & kLow, hi = (w >> 1) & kLow;
    c.one += std::popcount(lo & ~hi);
    c.two += std::popcount(hi & ~lo);
    c.missing += std::popcount(lo & hi);
  };
  for (; b + 8 <= bytes; b += 8) {
    std::uint64_t w;
    std::memcpy(&w, col + b, 8);
    add(w);
  }
  for (; b < bytes; ++b) add(col[b]);  // the bits past the last animal are 0 (class 0)
  return c;
}

void pack_rows(const std::uint8_t* rows_data, std::int64_t ld, std::int64_t rows, std::int64_t k,
               GenotypeStore& store) {
  constexpr std::int32_t kStretch = 512;  // markers whose words stay in the first-level cache
  std::array<std::uint64_t, kStretch> acc;
  const auto bytes = static_cast<std::size_t>((rows + 3) / 4);
  for (std::int32_t l0 = 0; l0 < store.nloci0; l0 += kStretch) {
    const std::int32_t w = std::min(kStretch, store.nloci0 - l0);
    acc.fill(0);
    for (std::int64_t q = 0; q < rows; ++q) {
      const std::uint8_t* row = rows_data + q * ld + l0;
      const int shift = static_cast<int>(2 * q);
      // A parsed missing genotype, kMissingCode (-1, all bits set), keeps its low two bits:
      // kPackedMissing.
#pragma omp simd
      for (std::int32_t j = 0; j < w; ++j) {
        acc[j] |= static_cast<std::uint64_t>(row[j] & 3U) << shift;
      }
    }
    if (bytes == sizeof(std::uint64_t)) {  // a whole word of every column: one store each
      for (std::int32_t j = 0; j < w; ++j) {
        std::memcpy(store.column(l0 + j) + k / 4, &acc[j], sizeof(std::uint64_t));
      }
      continue;
    }
    for (std::int32_t j = 0; j < w; ++j) {
      std::memcpy(store.column(l0 + j) + k / 4, &acc[j], bytes);
    }
  }
}

void keep_column(const std::uint8_t* col, const std::vector<std::uint8_t>& keep,
                 std::uint8_t* out) {
  const auto n = static_cast<std::int64_t>(keep.size());
  std::int64_t kept = 0;
  unsigned byte = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!keep[static_cast<std::size_t>(i)]) continue;
    byte |= ((col[i >> 2] >> (2 * (i & 3))) & 3U) << (2 * (kept & 3));
    if ((++kept & 3) == 0) {
      out[kept / 4 - 1] = static_cast<std::uint8_t>(byte);
      byte = 0;
    }
  }
  if ((kept & 3) != 0) out[kept / 4] = static_cast<std::uint8_t>(byte);
  const std::int64_t used = (kept + 3) / 4;
  std::memset(out + used, 0, static_cast<std::size_t>(packed_stride(kept) - used));
}

}  // namespace packed

}  // namespace gm
