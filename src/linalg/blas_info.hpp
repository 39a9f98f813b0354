#pragma once
// The BLAS/LAPACK library the program runs with, for "gmatrix --version".

#include <string>

namespace gm {

// e.g. "OpenBLAS 0.3.21 DYNAMIC_ARCH NO_AFFINITY Haswell MAX_THREADS=64; LAPACK 3.11.0"
std::string blas_description();

}  // namespace gm
