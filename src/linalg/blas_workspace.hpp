#pragma once
// OpenBLAS takes a work buffer of a fixed size (128 MiB in the x86-64 build) for each thread
// that works on a call, at the call, and keeps it for the rest of the run. When the buffer
// cannot be mapped it tries again forever: under a low address-space limit (`ulimit -v`) a run
// would hang inside its first BLAS call, or at exit waiting for a worker thread. So every BLAS and
// LAPACK call of linalg is preceded by this check: it lowers the number of BLAS threads to the
// buffers that still fit, and stops the run with an Allocation error saying what was needed and
// what could be had when not even one fits. Without an address-space limit it does nothing.

#include <cstdint>

namespace gm {

// One OpenBLAS work buffer with its page of alignment, rounded up.
inline constexpr std::uint64_t kBlasBufferBytes =
    (std::uint64_t{128} << 20) + (std::uint64_t{1} << 16);

// Held over one BLAS or LAPACK call. The constructor throws an Allocation error naming what (e.g.
// "the Cholesky factorisation") when not one work buffer fits; the destructor counts the address
// space the call took as buffers OpenBLAS now keeps.
class BlasWorkspace {
 public:
  explicit BlasWorkspace(const char* what);
  ~BlasWorkspace();
  BlasWorkspace(const BlasWorkspace&) = delete;
  BlasWorkspace& operator=(const BlasWorkspace&) = delete;

 private:
  std::uint64_t used_before_ = 0;  // 0: no limit, nothing to count
};

// The exit status of main, after which the process ends. Under an address-space limit a thread
// OpenBLAS started when the program was loaded may be stuck retrying the mapping of its buffer,
// and OpenBLAS's exit handler would wait for it forever: so under a limit the standard streams
// are flushed and the process ends here, skipping the library's exit handlers (the files are
// closed by then). Without a limit it returns status for main to return.
int end_of_run(int status);

}  // namespace gm
