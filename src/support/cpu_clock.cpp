/*
 * Reads the process CPU-time clock and returns seconds plus nanoseconds as one double.
 */
#include "support/cpu_clock.hpp"

#include <ctime>

namespace gm {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

}  // namespace gm
