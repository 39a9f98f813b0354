// "$THREADS" reaches the threads the pedigree phase starts: the live window, the sweeps of A11
// and the inbreeding under them start no more threads than it says (and as many, where the
// pedigree gives them work), counted by a watcher of every thread start.

#include "app/run_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "relmat/pedigree.hpp"

namespace gm {
namespace {

std::atomic<unsigned> most_workers{0};
std::atomic<int> starts{0};

void count_workers(unsigned workers) {
  ++starts;
  unsigned seen = most_workers.load();
  while (workers > seen && !most_workers.compare_exchange_weak(seen, workers)) {
  }
}

// Ten generations of 300 animals, parents from the generation before: some 300 animals live at
// once, enough work for several threads in every method.
Pedigree generations() {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> pick(0, 299);
  Pedigree ped;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 300; ++k) {
      ped.animal.push_back(g * 300 + k + 1);
      ped.sire.push_back(g == 0 ? 0 : (g - 1) * 300 + pick(rng) % 30 + 1);
      ped.dam.push_back(g == 0 ? 0 : (g - 1) * 300 + pick(rng) + 1);
    }
  }
  return ped;
}

TEST(RunThreads, PedigreePhaseStartsTheThreadsOfTheSetting) {
  const Pedigree ped = generations();
  std::vector<std::int64_t> idused;
  for (std::int64_t id = 2101; id <= 3000; id += 3) idused.push_back(id);
  watch_threads(count_workers);
  Matrix first[2];  // of the window and of the sweeps, with the first count
  for (const int threads : {3, 1, 2}) {
    Settings s;
    s.threads = threads;
    EXPECT_EQ(set_run_threads(s), threads);
    // The live window, then the sweeps (no room for the window) with the inbreeding they need.
    for (const int way : {0, 1}) {
      const std::int64_t window_bytes = way == 0 ? kWindowBudget : 0;
      most_workers = 0;
      starts = 0;
      const Matrix a11 = a11_indirect(ped, idused, window_bytes);
      EXPECT_GT(starts.load(), 0) << threads << " threads, window " << window_bytes;
      EXPECT_EQ(most_workers.load(), static_cast<unsigned>(threads))
          << threads << " threads, window " << window_bytes;
      // The values do not depend on the threads.
      if (first[way].empty()) first[way] = a11;
      for (std::int64_t k = 0; k < a11.rows() * a11.cols(); ++k) {
        ASSERT_EQ(a11.data()[k], first[way].data()[k]) << threads << " threads, way " << way;
      }
    }
  }
  watch_threads(nullptr);
  set_threads(0);
}

}  // namespace
}  // namespace gm
