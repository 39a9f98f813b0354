#pragma once

namespace gm {

// Seconds of processor time used by the whole process (all threads, BLAS threads included).
double cpu_seconds();

}  // namespace gm
