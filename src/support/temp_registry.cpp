#include "support/temp_registry.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace gm {

namespace {

// A slot is Free, being Filled by register_temp, or Live (its name may be unlinked by the handler).
enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char name[PATH_MAX];
};

constexpr int kSlots = 16;
Slot slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temps_and_reraise(int sig) {
  const int saved_errno = errno;
  for (Slot& s : slots) {
    if (s.state.load(std::memory_order_acquire) == kLive) ::unlink(s.name);
  }
  // Default action from here: the signal raised now is delivered (and ends the process) as soon as
  // the handler returns and the signal is unblocked.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  errno = saved_errno;
}

void install_handler() {
  for (const int sig : kSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = remove_temps_and_reraise;
    sigfillset(&act.sa_mask);  // no second signal runs the handler while it unlinks
    act.sa_flags = SA_RESTART;
    ::sigaction(sig, &act, nullptr);
  }
}

}  // namespace

bool register_temp(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, install_handler);
  if (path.size() >= PATH_MAX) return false;
  for (Slot& s : slots) {
    int expected = kFree;
    if (s.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      std::memcpy(s.name, path.c_str(), path.size() + 1);
      s.state.store(kLive, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void unregister_temp(const std::string& path) {
  for (Slot& s : slots) {
    if (s.state.load(std::memory_order_acquire) == kLive && path == s.name) {
      s.state.store(kFree, std::memory_order_release);
      return;
    }
  }
}

int live_temps() {
  int n = 0;
  for (const Slot& s : slots) n += s.state.load(std::memory_order_acquire) == kLive ? 1 : 0;
  return n;
}

}  // namespace gm
