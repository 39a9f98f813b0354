#pragma once
// The genotype store: the genotypes of the used animals, in used-animal order.
//
//   datatype 1: one row per animal (animal-major), 2 * nloci0 signed 8-bit allele codes, alleles 1
//               and 2 of marker 1 first; 0 is a missing allele. The classes of a marker are only
//               known once its codes have been counted, so the codes are kept as read.
//   datatype 2: genotype classes in 2 bits, marker-major: one column of packed bytes per map
//               marker, four animals to a byte (animal i in bits 2 (i % 4) and up of byte i / 4),
//               as a SNP-major .bed holds them. The class is the number of copies of allele 2
//               (0, 1, 2) or kPackedMissing. Each column starts on a 64-byte boundary (stride is a
//               multiple of 64), so threads that fill disjoint groups of 256 animals never share a
//               cache line, and a column's per-marker counts are byte-table look-ups. The bits past
//               the last animal of a column are 0.
//   datatype 3: one row per animal of nloci0 doubles, recoded to copies of allele 2 (0 .. 2); NaN
//               marks a missing genotype.
// Whether a genotype is missing is decided on the value as read, before the recoding.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "linalg/zeroed_memory.hpp"

namespace gm {

// Memory of the store (allocate_zeroed). A new element is not written: the reader writes every
// value of every row, and zeroing a store of gigabytes first would cost a pass over it, with all
// its page faults taken on one thread before the reading threads start. A large store is fresh
// pages on transparent huge pages (where the system gives them on request), which spares most
// page faults.
template <class T>
using StoreVector = std::vector<T, ZeroedAllocator<T>>;

// Bytes of a packed column of n animals: whole cache lines.
inline std::int64_t packed_stride(std::int64_t n) {
  return (n + 255) / 256 * 64;
}

struct GenotypeStore {
  // A missing genotype of a datatype 2 row as the readers parse it, before it is packed.
  static constexpr std::int8_t kMissingCode = -1;
  // The packed class of a missing genotype: both bits set.
  static constexpr std::uint8_t kPackedMissing = 3;

  std::int32_t datatype = 1;
  std::int64_t nanimals = 0;
  std::int32_t nloci0 = 0;
  std::int64_t width = 0;            // values per row (datatypes 1 and 3)
  StoreVector<std::int8_t> codes;    // datatype 1
  StoreVector<double> values;        // datatype 3
  std::int64_t stride = 0;           // bytes per packed column (datatype 2)
  StoreVector<std::uint8_t> packed;  // datatype 2: nloci0 columns of stride bytes
  std::vector<std::int64_t> idnum;   // new ID of each row

  const std::int8_t* code_row(std::int64_t i) const { return codes.data() + i * width; }
  const double* value_row(std::int64_t i) const { return values.data() + i * width; }
  const std::uint8_t* column(std::int32_t l) const { return packed.data() + l * stride; }
  std::uint8_t* column(std::int32_t l) { return packed.data() + l * stride; }
  // The class (0, 1, 2 or kPackedMissing) of animal i at map marker l, datatype 2.
  int class_at(std::int64_t i, std::int32_t l) const {
    return (column(l)[i >> 2] >> (2 * (i & 3))) & 3;
  }
  // Sets the class of animal i at map marker l, datatype 2 (for stores built in memory).
  void set_class(std::int64_t i, std::int32_t l, int c) {
    std::uint8_t& byte = column(l)[i >> 2];
    const int shift = static_cast<int>(2 * (i & 3));
    byte = static_cast<std::uint8_t>((byte & ~(3U << shift)) | (static_cast<unsigned>(c) & 3U)
                                                                   << shift);
  }
  static bool missing(double v) { return std::isnan(v); }
  // Whether the genotype of row i at map marker l is missing.
  bool missing_at(std::int64_t i, std::int32_t l) const {
    switch (datatype) {
      case 1: {
        const std::int8_t* row = code_row(i);
        return row[2 * l] == 0 || row[2 * l + 1] == 0;
      }
      case 2:
        return class_at(i, l) == kPackedMissing;
      default:
        return missing(value_row(i)[l]);
    }
  }
  // Sizes the packed columns of datatype 2 for nanimals and nloci0 and clears the last byte of
  // each column and the padding after it (the readers write every other byte).
  void size_packed();
  void release() {
    StoreVector<std::int8_t>().swap(codes);
    StoreVector<double>().swap(values);
    StoreVector<std::uint8_t>().swap(packed);
  }
};

// Packed columns of datatype 2.
namespace packed {

// Classes of animals [i0, i1) of a column, one byte each, into out[0 .. i1 - i0).
void unpack(const std::uint8_t* col, std::int64_t i0, std::int64_t i1, std::uint8_t* out);

// Per-column counts of a column of n animals.
struct ClassCounts {
  std::int64_t one = 0, two = 0, missing = 0;
};
ClassCounts count(const std::uint8_t* col, std::int64_t n);

// Calls f(i) for every animal i < n with a missing genotype in the column, in ascending order.
template <class F>
void for_missing(const std::uint8_t* col, std::int64_t n, F&& f);

// Packs rows of classes (one byte each, 0..3) of the animals [k, k + rows) into the columns:
// row q of the group holds marker l at rows_data[q * ld + l]. k is a multiple of 4; rows at most
// 32; the bytes of the group are written whole (those past the last row get 0 bits).
void pack_rows(const std::uint8_t* rows_data, std::int64_t ld, std::int64_t rows, std::int64_t k,
               GenotypeStore& store);

// A column of the store with the animals whose keep flag is 0 left out, into out (stride bytes
// of the store after the removal); used by the filters.
void keep_column(const std::uint8_t* col, const std::vector<std::uint8_t>& keep, std::uint8_t* out);

}  // namespace packed

template <class F>
void packed::for_missing(const std::uint8_t* col, std::int64_t n, F&& f) {
  const std::int64_t bytes = (n + 3) / 4;
  std::int64_t b = 0;
  for (; b + 8 <= bytes; b += 8) {
    std::uint64_t w;
    std::memcpy(&w, col + b, 8);
    for (std::uint64_t m = w & (w >> 1) & 0x5555555555555555ULL; m != 0; m &= m - 1) {
      f(4 * b + std::countr_zero(m) / 2);
    }
  }
  for (; b < bytes; ++b) {
    const unsigned v = col[b];
    for (unsigned m = v & (v >> 1) & 0x55U; m != 0; m &= m - 1) {
      f(4 * b + std::countr_zero(m) / 2);
    }
  }
}

}  // namespace gm
