#include "linalg/threads.hpp"

#include <omp.h>

extern "C" {
void openblas_set_num_threads(int num_threads);
}

namespace gm {

int set_threads(int requested) {
  const int threads = requested > 0 ? requested : omp_get_num_procs();
  omp_set_num_threads(threads);
  openblas_set_num_threads(threads);
  return threads;
}

int thread_count() {
  return omp_get_max_threads();
}

}  // namespace gm
