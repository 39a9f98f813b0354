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

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace gm {

// Whether /proc/self/exe, the file a restart runs, is the program itself: the file the kernel
// was asked to start (AT_EXECFN; the loader sets it to the program's name when it is run by name,
// "ld-linux-x86-64.so.2 gmatrix"). Under an explicit loader /proc/self/exe is the loader, and
// under valgrind it is valgrind's tool: a restart through it would run the loader or the tool
// with gmatrix's arguments.
inline bool running_as_own_file() {
  const auto* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  struct stat started = {};
  struct stat self = {};
  return execfn != nullptr && stat(execfn, &started) == 0 && stat("/proc/self/exe", &self) == 0 &&
         started.st_dev == self.st_dev && started.st_ino == self.st_ino;
}

// Returns at once when the environment already says how threads wait, or when the program does
// not run as its own file (see above); otherwise starts the program again with passive waiting,
// and returns only if that cannot be done (the run then goes on with the runtime's own waiting).
inline void restart_with_passive_thread_wait(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
  if (!running_as_own_file()) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 0) != 0) return;
  execv("/proc/self/exe", argv);
}

}  // namespace gm
