#include "linalg/blas_info.hpp"

extern "C" {
// OpenBLAS: its build configuration and the kernel chosen for this processor.
char* openblas_get_config(void);
char* openblas_get_corename(void);
// LAPACK: its version.
void ilaver_(int* major, int* minor, int* patch);
}

namespace gm {

std::string blas_description() {
  int major = 0;
  int minor = 0;
  int patch = 0;
  ilaver_(&major, &minor, &patch);
  return std::string(openblas_get_config()) + " (kernel " + openblas_get_corename() + "); LAPACK " +
         std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace gm
