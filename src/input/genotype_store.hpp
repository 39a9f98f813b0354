#pragma once
// The genotype store: the genotypes of the used animals, one row per animal in used-animal order.
// Rows are contiguous (animal-major): the reader fills a row per marker-file line, and every later
// pass either walks all animals accumulating per-marker sums or fills a block of M a row at a time.
//
//   datatype 1: 2 * nloci0 signed 8-bit allele codes per row, alleles 1 and 2 of marker 1 first;
//               0 is a missing allele.
//   datatype 2: nloci0 signed 8-bit genotype values per row, already recoded to copies of allele 2
//               (0, 1, 2); kMissingCode marks a missing genotype.
//   datatype 3: nloci0 doubles per row, recoded to copies of allele 2 (0 .. 2); NaN marks a
//               missing genotype.
// Whether a genotype is missing is decided on the value as read, before the recoding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace gm {

// Memory of the store. A new element is left uninitialised: the reader writes every value of every
// row, and zeroing a store of gigabytes first would cost a pass over it, with all its page faults
// taken on one thread before the reading threads start. A large store is asked for on transparent
// huge pages (where the system gives them on request), which spares most page faults.
void* allocate_store(std::size_t bytes);
void free_store(void* p, std::size_t bytes) noexcept;

template <class T>
struct StoreAllocator {
  using value_type = T;
  StoreAllocator() = default;
  template <class U>
  StoreAllocator(const StoreAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_store(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_store(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const StoreAllocator&, const StoreAllocator&) { return true; }
};

template <class T>
using StoreVector = std::vector<T, StoreAllocator<T>>;

struct GenotypeStore {
  static constexpr std::int8_t kMissingCode = -1;

  std::int32_t datatype = 1;
  std::int64_t nanimals = 0;
  std::int32_t nloci0 = 0;
  std::int64_t width = 0;           // values per row
  StoreVector<std::int8_t> codes;   // datatypes 1 and 2
  StoreVector<double> values;       // datatype 3
  std::vector<std::int64_t> idnum;  // new ID of each row

  const std::int8_t* code_row(std::int64_t i) const { return codes.data() + i * width; }
  const double* value_row(std::int64_t i) const { return values.data() + i * width; }
  static bool missing(double v) { return std::isnan(v); }
  // Whether the genotype of row i at map marker l is missing.
  bool missing_at(std::int64_t i, std::int32_t l) const {
    switch (datatype) {
      case 1: {
        const std::int8_t* row = code_row(i);
        return row[2 * l] == 0 || row[2 * l + 1] == 0;
      }
      case 2:
        return code_row(i)[l] == kMissingCode;
      default:
        return missing(value_row(i)[l]);
    }
  }
  void release() {
    StoreVector<std::int8_t>().swap(codes);
    StoreVector<double>().swap(values);
  }
};

}  // namespace gm
