/*
 * Turns $THREADS into an optional count, with kThreadsNotGiven meaning absent, then applies the
 * count that run_thread_count picks.
 */
#include "app/run_threads.hpp"

#include <optional>

namespace gm {

int set_run_threads(const Settings& s, const NodeCores& cores) {
  const std::optional<int> given =
      s.threads == kThreadsNotGiven ? std::nullopt : std::optional<int>(s.threads);
  return apply_thread_count(run_thread_count(given, cores));
}

}  // namespace gm
