#pragma once
// How much memory the run could still have, for the messages of arrays that do not fit and for
// the check made before a BLAS call (linalg/blas_workspace.hpp). Under an address-space limit
// (RLIMIT_AS, as set by `ulimit -v` or a batch system's virtual-memory limit) that is the limit
// less the address space the process holds now.

#include <cstdint>
#include <optional>
#include <string>

namespace gm {

// Bytes of address space the process holds now (VmSize).
std::uint64_t address_space_used();
// Bytes the run may still map under its address-space limit; nullopt when there is no limit.
std::optional<std::uint64_t> address_space_left();
// "needed 190.7 MB, could have 101.2 MB under the address-space limit (ulimit -v)"; without a
// limit the figure is the memory the system has available now.
std::string memory_figures(std::uint64_t needed);

}  // namespace gm
