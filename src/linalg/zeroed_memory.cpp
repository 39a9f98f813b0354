#include "linalg/zeroed_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace gm {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapped = 4 * kHugePage;  // below this, the slack of the alignment weighs

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

bool mapped(std::size_t bytes) {
  return kMapLargeBlocks && bytes >= kMapped;
}

std::size_t mapped_size(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocate_zeroed(std::size_t bytes) {
  if (!mapped(bytes)) return std::calloc(bytes, 1);
  const std::size_t size = mapped_size(bytes);
  if (size < bytes || size + kHugePage < size) return nullptr;
  // One huge page more than the block, then the slack on either side returned, so that the block
  // starts on a 2 MB boundary.
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
  if (start > at) munmap(raw, start - at);
  const std::uintptr_t end = at + size + kHugePage;
  if (end > start + size) munmap(reinterpret_cast<void*>(start + size), end - (start + size));
  void* p = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);  // only advice: without it the pages are small
#endif
  return p;
}

void free_zeroed(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (!mapped(bytes)) {
    std::free(p);
    return;
  }
  munmap(p, mapped_size(bytes));
}

}  // namespace gm
