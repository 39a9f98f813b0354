/*
 * Guards each BLAS call under an address-space limit. The constructor counts the buffers that fit
 * in the space left plus what OpenBLAS has already mapped, and caps the thread count to that. The
 * destructor adds the call's growth in address space to that mapped total.
 */
#include "linalg/blas_workspace.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linalg/blas.hpp"
#include "support/error.hpp"
#include "support/memory_limit.hpp"

namespace gm {

namespace {

// Bytes of buffers OpenBLAS has mapped so far (they stay mapped until the run ends).
std::uint64_t pooled = 0;

}  // namespace

BlasWorkspace::BlasWorkspace(const char* what) {
  const auto left = address_space_left();
  if (!left) return;
  // For example, 300 MiB left and nothing pooled gives 300 / 128.0625, so two buffers and at most
  // two threads.
  const std::uint64_t fit = (*left + pooled) / kBlasBufferBytes;
  if (fit == 0) {
    throw Error(ErrorKind::Allocation,
                std::string("the BLAS work space for ") + what +
                    " does not fit in memory: " + memory_figures(kBlasBufferBytes - pooled) +
                    ". Raise the limit or run on a machine with more memory");
  }
  const int threads = openblas_get_num_threads();
  if (static_cast<std::uint64_t>(threads) > fit) openblas_set_num_threads(static_cast<int>(fit));
  used_before_ = address_space_used();
}

BlasWorkspace::~BlasWorkspace() {
  if (used_before_ == 0) return;
  const std::uint64_t now = address_space_used();
  // Only growth counts, so a call that mapped nothing leaves the pooled total as it was.
  if (now > used_before_) pooled += now - used_before_;
}

int end_of_run(int status) {
  if (!address_space_left()) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace gm
