#include "genomic/integer_product_kernels.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "markers/marker_matrix.hpp"

namespace gm {

#define GM_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))

GM_VECTOR_CLONES
void add_centred_int32(double* out, const std::int32_t* c, std::int64_t rows, const double* hi,
                       const double* lo, double hk, double lk) {
  for (std::int64_t i = 0; i < rows; ++i) {
    out[i] += ((static_cast<double>(c[i]) - hi[i]) - hk) - (lo[i] + lk);
  }
}

GM_VECTOR_CLONES
void add_centred_int32_terms(double* out, const std::int32_t* c, std::int64_t rows,
                             const double* hi, const double* lo, double hk, double lk,
                             const double* terms) {
  for (std::int64_t i = 0; i < rows; ++i) {
    out[i] = (out[i] + (((static_cast<double>(c[i]) - hi[i]) - hk) - (lo[i] + lk))) + terms[i];
  }
}

GM_VECTOR_CLONES
void scale_by_factors(double* v, std::int64_t count, const double* rf, const double* corr,
                      double rf_b, double corr_b) {
  for (std::int64_t i = 0; i < count; ++i) v[i] = scaled(v[i], rf[i], corr[i], rf_b, corr_b);
}

namespace {

// Two markers a and b at a time: a row's codes (xa, xb) pick (xa - ca) e_a + (xb - cb) e_b out of
// a table of 9 by the index xa + 3 xb, instead of two conversions and products per row.
struct alignas(64) PairTable {
  double value[16];
  void set(double ea, double ca, double eb, double cb) {
    for (int k = 0; k < 16; ++k) value[k] = 0.0;
    for (int xb = 0; xb < 3; ++xb) {
      for (int xa = 0; xa < 3; ++xa) value[xa + 3 * xb] = (xa - ca) * ea + (xb - cb) * eb;
    }
  }
};

constexpr std::int64_t kMaxColumns = 64;  // columns per group: their tables stay in L1
const std::uint8_t kNoCodes[64] = {};     // the missing partner of an odd last column

// 64 rows at a time on AVX-512: the indices are formed on 64 bytes at once, and each group of 8
// rows takes one table permutation and one addition. Returns the rows done.
__attribute__((target("avx512f,avx512bw"))) std::int64_t add_pairs_avx512(
    double* out, std::int64_t rows, const std::uint8_t* const* col, std::int64_t npairs,
    const PairTable* table) {
  const std::int64_t full = rows / 64 * 64;
  alignas(64) std::uint8_t index[64];
  for (std::int64_t r0 = 0; r0 < full; r0 += 64) {
    __m512d acc[8];
    for (int g = 0; g < 8; ++g) acc[g] = _mm512_loadu_pd(out + r0 + 8 * g);
    for (std::int64_t t = 0; t < npairs; ++t) {
      const __m512d lo = _mm512_load_pd(table[t].value), hi = _mm512_load_pd(table[t].value + 8);
      const std::uint8_t* xb = col[2 * t + 1];
      const __m512i a = _mm512_loadu_si512(col[2 * t] + r0);
      const __m512i b = xb == kNoCodes ? _mm512_setzero_si512() : _mm512_loadu_si512(xb + r0);
      _mm512_store_si512(index, _mm512_add_epi8(a, _mm512_add_epi8(b, _mm512_add_epi8(b, b))));
      for (int g = 0; g < 8; ++g) {
        const __m512i idx = _mm512_maskz_cvtepu8_epi64(
            0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(index + 8 * g)));
        acc[g] = _mm512_add_pd(acc[g], _mm512_permutex2var_pd(lo, idx, hi));
      }
    }
    for (int g = 0; g < 8; ++g) _mm512_storeu_pd(out + r0 + 8 * g, acc[g]);
  }
  return full;
}

}  // namespace

void add_weighted_columns(double* out, std::int64_t rows, const std::uint8_t* x, std::int64_t ldx,
                          const std::int32_t* cols, std::int64_t count, const double* weight,
                          const double* centre) {
  static const bool avx512 =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  const std::uint8_t* col[kMaxColumns];
  PairTable table[kMaxColumns / 2];
  // In groups of columns; every row adds the same pairs in the same order on every path.
  for (std::int64_t t0 = 0; t0 < count; t0 += kMaxColumns) {
    const std::int64_t m = std::min(kMaxColumns, count - t0);
    const std::int64_t npairs = (m + 1) / 2;
    for (std::int64_t t = 0; t < npairs; ++t) {
      const bool pair = 2 * t + 1 < m;
      col[2 * t] = x + cols[t0 + 2 * t] * ldx;
      col[2 * t + 1] = pair ? x + cols[t0 + 2 * t + 1] * ldx : kNoCodes;
      const std::int32_t a = cols[t0 + 2 * t], b = pair ? cols[t0 + 2 * t + 1] : a;
      table[t].set(weight[a], centre[a], pair ? weight[b] : 0.0, pair ? centre[b] : 0.0);
    }
    const std::int64_t done = avx512 ? add_pairs_avx512(out, rows, col, npairs, table) : 0;
    for (std::int64_t t = 0; t < npairs; ++t) {
      const std::uint8_t *xa = col[2 * t], *xb = col[2 * t + 1];
      const double* v = table[t].value;
      if (xb == kNoCodes) {
        for (std::int64_t i = done; i < rows; ++i) out[i] += v[xa[i]];
      } else {
        for (std::int64_t i = done; i < rows; ++i) out[i] += v[xa[i] + 3 * xb[i]];
      }
    }
  }
}

void set_code_values(double v[4], double e, double cc) {
  // As PairTable::set forms each half of a table entry: (x - cc) e, then the sum of two halves.
  for (int x = 0; x < 3; ++x) v[x] = (x - cc) * e;
  v[3] = 0.0;
}

namespace {

// Within each group of 64 rows of a chunk, row r lies at byte 8 (r % 8) + r / 8: then byte s of
// every 8-byte lane holds rows 8 s .. 8 s + 7, one per lane, so that shifting the lanes right by
// 8 bits s times brings the codes of those rows to the bits that pick a table entry.
constexpr std::int64_t chunk_position(std::int64_t r) {
  return 64 * (r / 64) + 8 * (r % 8) + (r % 64) / 8;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void copy_code_chunk_avx512(
    const std::uint8_t* x, std::int64_t ldx, std::int32_t width, std::int64_t r0, std::int64_t rows,
    std::uint8_t* chunk) {
  alignas(64) std::uint8_t order[64];
  for (int pos = 0; pos < 64; ++pos)
    order[pos] = static_cast<std::uint8_t>(8 * (pos % 8) + pos / 8);
  const __m512i perm = _mm512_load_si512(order);
  for (std::int32_t jj = 0; jj < width; ++jj) {
    const std::uint8_t* src = x + jj * ldx + r0;
    std::uint8_t* dst = chunk + jj * kChunkRows;
    for (std::int64_t h = 0; h < kChunkRows; h += 64) {
      const std::int64_t valid = std::clamp<std::int64_t>(rows - h, 0, 64);
      const __mmask64 mask = valid == 64 ? ~__mmask64{0} : (__mmask64{1} << valid) - 1;
      const __m512i codes = _mm512_maskz_loadu_epi8(mask, src + h);
      _mm512_storeu_si512(dst + h, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, perm, codes));
    }
  }
}

// Every group of 64 rows of the chunk takes 8 accumulators (one per 8 rows); a pair of markers
// forms its table of 9 entries (PairTable's values, added in the same order) from the values of
// the two markers, and each 8 rows take one table permutation and one addition.
__attribute__((target("avx512f,avx512bw"))) void chunk_missing_terms_avx512(
    double* terms, const std::uint8_t* chunk, const std::int32_t* cols, std::int64_t count,
    const double* values) {
  constexpr int kGroups = kChunkRows / 64;
  __m512d acc[kGroups][8];
  for (auto& group : acc) {
    for (auto& a : group) a = _mm512_setzero_pd();
  }
  const __m512i spread_a = _mm512_set_epi64(1, 0, 2, 1, 0, 2, 1, 0);  // xa of entry xa + 3 xb
  const __m512i spread_b = _mm512_set_epi64(2, 2, 1, 1, 1, 0, 0, 0);  // xb
  const __m512i two = _mm512_set1_epi64(2);
  constexpr std::int64_t kAhead = 6;  // columns whose codes are fetched ahead
  for (std::int64_t t = 0; t < count; t += 2) {
    const bool pair = t + 1 < count;
    const std::int32_t a = cols[t], b = pair ? cols[t + 1] : a;
    for (std::int64_t u = t + kAhead; u < std::min(count, t + kAhead + 2); ++u) {
      for (std::int64_t h = 0; h < kChunkRows; h += 64)
        __builtin_prefetch(chunk + cols[u] * kChunkRows + h);
    }
    const __m512d va = _mm512_maskz_loadu_pd(0x0F, values + 4 * a);
    const __m512d vb = pair ? _mm512_maskz_loadu_pd(0x0F, values + 4 * b) : _mm512_setzero_pd();
    // Entries 0 .. 7 in lo, entry 8 (both codes 2) in the first lane of hi.
    // (The masked forms of the intrinsics: GCC 12 warns of the unmasked ones' undefined source.)
    const __m512d lo = _mm512_add_pd(_mm512_maskz_permutexvar_pd(0xFF, spread_a, va),
                                     _mm512_maskz_permutexvar_pd(0xFF, spread_b, vb));
    const __m512d hi = _mm512_add_pd(_mm512_maskz_permutexvar_pd(0xFF, two, va),
                                     _mm512_maskz_permutexvar_pd(0xFF, two, vb));
    const std::uint8_t* ca = chunk + a * kChunkRows;
    const std::uint8_t* cb = chunk + b * kChunkRows;
    for (int h = 0; h < kGroups; ++h) {
      const __m512i xa = _mm512_loadu_si512(ca + 64 * h);
      const __m512i xb = pair ? _mm512_loadu_si512(cb + 64 * h) : _mm512_setzero_si512();
      __m512i index = _mm512_add_epi8(xa, _mm512_add_epi8(xb, _mm512_add_epi8(xb, xb)));
      for (int g = 0; g < 8; ++g) {
        acc[h][g] = _mm512_add_pd(acc[h][g], _mm512_permutex2var_pd(lo, index, hi));
        index = _mm512_maskz_srli_epi64(0xFF, index, 8);
      }
    }
  }
  for (int h = 0; h < kGroups; ++h) {
    for (int g = 0; g < 8; ++g) _mm512_storeu_pd(terms + 64 * h + 8 * g, acc[h][g]);
  }
}

bool has_avx512_chunks() {
  static const bool avx512 = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
  return avx512;
}

}  // namespace

void copy_code_chunk(const std::uint8_t* x, std::int64_t ldx, std::int32_t width, std::int64_t r0,
                     std::int64_t rows, std::uint8_t* chunk) {
  if (has_avx512_chunks()) return copy_code_chunk_avx512(x, ldx, width, r0, rows, chunk);
  for (std::int32_t jj = 0; jj < width; ++jj) {
    const std::uint8_t* src = x + jj * ldx + r0;
    std::uint8_t* dst = chunk + jj * kChunkRows;
    for (std::int64_t r = 0; r < kChunkRows; ++r) dst[chunk_position(r)] = r < rows ? src[r] : 0;
  }
}

void chunk_missing_terms(double* terms, const std::uint8_t* chunk, const std::int32_t* cols,
                         std::int64_t count, const double* values) {
  if (has_avx512_chunks()) return chunk_missing_terms_avx512(terms, chunk, cols, count, values);
  std::fill_n(terms, kChunkRows, 0.0);
  for (std::int64_t t = 0; t < count; t += 2) {
    const bool pair = t + 1 < count;
    const double* va = values + 4 * cols[t];
    const double* vb = pair ? values + 4 * cols[t + 1] : nullptr;
    const std::uint8_t* ca = chunk + cols[t] * kChunkRows;
    const std::uint8_t* cb = pair ? chunk + cols[t + 1] * kChunkRows : nullptr;
    for (std::int64_t r = 0; r < kChunkRows; ++r) {
      const std::int64_t at = chunk_position(r);
      terms[r] += va[ca[at]] + (pair ? vb[cb[at]] : 0.0);
    }
  }
}

GM_VECTOR_CLONES
void scan_class_column(std::uint8_t* col, std::int64_t i0, std::int64_t i1, std::int32_t jj,
                       double cc_hi, double cc_lo, double* __restrict hi, double* __restrict lo,
                       std::vector<std::pair<std::int64_t, std::int32_t>>& missing) {
  static_assert(kMissingClass == 3, "a missing class has both low bits set");
  // Eight classes at a time: a byte with both low bits set is a missing genotype.
  constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
  std::int64_t i = i0;
  for (; i + 8 <= i1; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, col + i, 8);
    std::uint64_t flags = word & (word >> 1) & kLowBits;
    while (flags != 0) {
      const int byte = __builtin_ctzll(flags) / 8;
      missing.emplace_back(i + byte, jj);
      col[i + byte] = 0;
      flags &= flags - 1;
    }
  }
  for (; i < i1; ++i) {
    if (col[i] == kMissingClass) {
      missing.emplace_back(i, jj);
      col[i] = 0;
    }
  }
  for (std::int64_t r = i0; r < i1; ++r) {
    hi[r] += cc_hi * col[r];
    lo[r] += cc_lo * col[r];
  }
}

}  // namespace gm
