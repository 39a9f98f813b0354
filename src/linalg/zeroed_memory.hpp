#pragma once
// Zeroed storage for large arrays. A block of 8 MB or more is mapped fresh from the system (zero
// already), aligned to 2 MB and advised to take transparent huge pages: the phases that fill it
// touch it first, on every thread, instead of a pass of zeros, and a 2 MB page takes one page
// fault where 512 small pages take 512 (each fault a trap into the kernel, costly on a virtual
// machine). Smaller blocks, and every block in a build under the address sanitizer (which then
// checks them), come from calloc.

#include <cstddef>

namespace gm {

// bytes of zeros; nullptr when the memory is not there.
void* allocate_zeroed(std::size_t bytes);
// Frees a block of allocate_zeroed of the same size.
void free_zeroed(void* p, std::size_t bytes) noexcept;

}  // namespace gm
