#include "input/genotype_store.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace gm {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a store takes ordinary pages (the rounding to huge pages would waste too much).
constexpr std::size_t kHugeFrom = std::size_t{32} << 20;

bool on_huge_pages(std::size_t bytes) {
  return bytes >= kHugeFrom;
}

}  // namespace

void* allocate_store(std::size_t bytes) {
  if (!on_huge_pages(bytes)) return ::operator new(bytes);
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, size);
  if (p == nullptr) throw std::bad_alloc();
  // Only advice: without transparent huge pages the store takes ordinary pages.
  ::madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void free_store(void* p, std::size_t bytes) noexcept {
  if (on_huge_pages(bytes)) {
    std::free(p);
  } else {
    ::operator delete(p);
  }
}

}  // namespace gm
