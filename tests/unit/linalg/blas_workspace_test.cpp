// The check made before every BLAS call under an address-space limit: OpenBLAS retries the mapping
// of its work buffer forever, so a call that cannot have it must not be made.

#include "linalg/blas_workspace.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "linalg/cholesky.hpp"
#include "support/error.hpp"
#include "support/memory_limit.hpp"

namespace gm {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // maps terabytes of shadow: no address-space limit
#else
constexpr bool kAddressSanitizer = false;
#endif

// In a fresh process (the death test re-runs the binary): the first BLAS call maps at most the
// buffer the check counts on. Exit 3 when so. The process runs with one BLAS thread: OpenBLAS's
// worker threads, started when the library is loaded, map their own buffers as they start, and on
// a loaded machine that can fall between the two readings of the address space.
[[noreturn]] void first_call_maps_one_buffer() {
  const std::uint64_t before = address_space_used();
  Matrix c(4, 4);
  const double a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  syrk_upper(a, 4, 2, 0.0, c);
  const std::uint64_t grown = address_space_used() - before;
  std::_Exit(grown > 0 && grown <= kBlasBufferBytes ? 3 : 4);
}

TEST(BlasWorkspace, OpenBlasBufferIsNoLargerThanCounted) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator maps its own arenas";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The re-run binary inherits the environment; this process's library is loaded already.
  const char* had = std::getenv("OPENBLAS_NUM_THREADS");
  const std::string saved = had != nullptr ? had : "";
  ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
  EXPECT_EXIT(first_call_maps_one_buffer(), ::testing::ExitedWithCode(3), "");
  if (had != nullptr) {
    ::setenv("OPENBLAS_NUM_THREADS", saved.c_str(), 1);
  } else {
    ::unsetenv("OPENBLAS_NUM_THREADS");
  }
}

// Under a limit that leaves less than one buffer, the call is refused with an Allocation error
// that gives both figures; exit 3 when so (a hang would time the test out instead).
[[noreturn]] void call_under_tight_limit() {
  const std::uint64_t used = address_space_used();
  const rlimit lim{used + (std::uint64_t{32} << 20), RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &lim);
  try {
    Matrix g(3, 3);
    for (int i = 0; i < 3; ++i) g(i, i) = 1.0;
    cholesky_factor(g);
  } catch (const Error& e) {
    const std::string m = e.what();
    const bool figures = m.find("needed 134.3 MB, could have ") != std::string::npos &&
                         m.find("Cholesky") != std::string::npos;
    std::_Exit(e.kind() == ErrorKind::Allocation && figures ? 3 : 4);
  }
  std::_Exit(5);
}

TEST(BlasWorkspace, CallThatCannotHaveItsBufferIsRefused) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call_under_tight_limit(), ::testing::ExitedWithCode(3), "");
}

// A matrix that does not fit says how much it needed and how much could be had.
[[noreturn]] void matrix_under_tight_limit() {
  const rlimit lim{address_space_used() + (std::uint64_t{64} << 20), RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &lim);
  try {
    Matrix g(5000, 5000, "gmatrix");  // 200 MB
  } catch (const Error& e) {
    const std::string m = e.what();
    std::_Exit(
        m.rfind("allocate gmatrix Failed\ngmatrix: needed 200.0 MB, could have ", 0) == 0 ? 3 : 4);
  }
  std::_Exit(5);
}

TEST(BlasWorkspace, MatrixThatDoesNotFitGivesBothFigures) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(matrix_under_tight_limit(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace gm
