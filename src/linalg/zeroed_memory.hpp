#pragma once
// Zeroed storage for large arrays. A block of 8 MB or more is mapped fresh from the system (zero
// already), aligned to 2 MB and advised to take transparent huge pages: the phases that fill it
// touch it first, on every thread, instead of a pass of zeros, and a 2 MB page takes one page
// fault where 512 small pages take 512 (each fault a trap into the kernel, costly on a virtual
// machine). Smaller blocks, and every block in a build under the address sanitizer (which then
// checks them), come from calloc.

#include <cstddef>
#include <new>
#include <utility>

namespace gm {

// bytes of zeros; nullptr when the memory is not there.
void* allocate_zeroed(std::size_t bytes);
// Frees a block of allocate_zeroed of the same size.
void free_zeroed(void* p, std::size_t bytes) noexcept;

// The allocator of vectors on such storage. The vector never writes a new element: in a new block
// it is the zero the storage came with (no pass of zeros by one thread over a new matrix or store);
// an element a vector regrows into within its capacity keeps what was there.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = allocate_zeroed(count * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t count) noexcept { free_zeroed(p, count * sizeof(T)); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) noexcept { return true; }
};

}  // namespace gm
