#pragma once
// How the OpenMP threads wait between the pieces of work. Left to itself the runtime has each idle
// thread spin for some milliseconds before it sleeps. The phases meet at many points (every panel
// of every block of markers), so on a machine with other work those spins take processor time from
// the threads that work, and they count as the program's processor time. gmatrix therefore runs
// with passive waiting (OMP_WAIT_POLICY=passive: a waiting thread sleeps at once) unless the
// user's environment says how to wait (OMP_WAIT_POLICY or GOMP_SPINCOUNT). The runtime reads its
// settings once, when it is loaded, before main, and offers no call to change them later: the
// setting takes effect by starting the program again, the same file with the same arguments, with
// it in the environment.

#include <unistd.h>

#include <cstdlib>

#include "app/program_file.hpp"

namespace gm {

// Returns at once when the environment already says how threads wait, or when /proc/self/exe is
// not the program (under a loader named on the command line or valgrind, a restart through it
// would run the loader or the tool with gmatrix's arguments); otherwise starts the program again
// with passive waiting, and returns only if that cannot be done (the run then goes on with the
// runtime's own waiting).
inline void restart_with_passive_thread_wait(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
  const std::string self = program_file();
  if (self != "/proc/self/exe") return;
  if (setenv("OMP_WAIT_POLICY", "passive", 0) != 0) return;
  execv(self.c_str(), argv);
}

}  // namespace gm
