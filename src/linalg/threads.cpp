#include "linalg/threads.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
void openblas_set_num_threads(int num_threads);
}

namespace gm {

namespace {

// The count last set (0: none, OpenMP's default holds), read from any thread.
std::atomic<int> threads_set{0};
std::atomic<ThreadWatcher> watcher{nullptr};

}  // namespace

NodeCores process_cores() {
  const int cores = omp_get_num_procs();  // the cores of the affinity mask
  return {.own = cores, .node = cores, .processes = 1};
}

int run_thread_count(std::optional<int> given, const NodeCores& cores) {
  if (given && *given > 0) return *given;
  if (cores.processes <= 1) return given ? std::max(1, cores.own) : 0;
  return std::max(1, std::min(cores.own, cores.node / cores.processes));
}

int apply_thread_count(int n) {
  if (n > 0) set_threads(n);
  return thread_count();
}

int set_threads(int requested) {
  const int threads = requested > 0 ? requested : omp_get_num_procs();
  omp_set_num_threads(threads);
  openblas_set_num_threads(threads);
  threads_set.store(threads);
  return threads;
}

int thread_count() {
  const int set = threads_set.load();
  return set > 0 ? set : omp_get_max_threads();
}

void run_on_threads(unsigned workers, const std::function<void(unsigned worker)>& work) {
  workers = std::max(1u, workers);
  if (const ThreadWatcher w = watcher.load()) w(workers);
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);
  for (unsigned t = 1; t < workers; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& h : helpers) h.join();
}

void watch_threads(ThreadWatcher w) {
  watcher.store(w);
}

int block_workers(std::int64_t nblocks) {
  return static_cast<int>(std::clamp<std::int64_t>(nblocks, 1, thread_count()));
}

namespace {

// The shared state of one run_blocks: the next block to hand out, the next block to put, and the
// earliest failure.
class BlockRun {
 public:
  BlockRun(std::int64_t nblocks, const BlockStages& stages)
      : nblocks_(nblocks), stages_(stages), failed_(nblocks) {}

  void worker(int t) {
    for (;;) {
      const std::int64_t b = take();
      if (b < 0) return;
      if (!attempt(b, [&] { stages_.work(b, t); })) continue;
      if (stages_.put && !put(b, t)) return;
    }
  }

  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // The next block, handed out in order; -1 when none is left or a block failed.
  std::int64_t take() {
    const std::lock_guard<std::mutex> lock(take_mutex_);
    if (next_ >= nblocks_ || failed_.load() < nblocks_) return -1;
    return next_++;
  }

  // Waits for the turn of block b and puts it; false when it or a block before it failed.
  bool put(std::int64_t b, int t) {
    {
      std::unique_lock<std::mutex> lock(put_mutex_);
      turn_.wait(lock, [&] { return next_put_ == b || failed_.load() < b; });
      if (failed_.load() < b) return false;
    }
    // Outside the lock: no other worker passes the wait before next_put_ moves past b, so the put
    // stages still run one at a time in block order, and a failing stage can take the lock in
    // fail() to wake the workers waiting for their turn.
    if (!attempt(b, [&] { stages_.put(b, t); })) return false;
    {
      const std::lock_guard<std::mutex> lock(put_mutex_);
      ++next_put_;
    }
    turn_.notify_all();
    return true;
  }

  template <class F>
  bool attempt(std::int64_t b, F&& stage) {
    try {
      stage();
      return true;
    } catch (...) {
      fail(b, std::current_exception());
      return false;
    }
  }

  void fail(std::int64_t b, std::exception_ptr e) {
    {
      const std::lock_guard<std::mutex> lock(fail_mutex_);
      if (b < failed_.load()) {
        failed_.store(b);
        error_ = std::move(e);
      }
    }
    // Under the put lock, so that a worker waiting for its turn cannot miss the failure.
    { const std::lock_guard<std::mutex> lock(put_mutex_); }
    turn_.notify_all();
  }

  const std::int64_t nblocks_;
  const BlockStages& stages_;
  std::mutex take_mutex_;
  std::int64_t next_ = 0;
  std::mutex put_mutex_;
  std::condition_variable turn_;
  std::int64_t next_put_ = 0;
  std::mutex fail_mutex_;
  std::atomic<std::int64_t> failed_;  // the earliest failed block; nblocks_ while none failed
  std::exception_ptr error_;
};

}  // namespace

void run_blocks(std::int64_t nblocks, const BlockStages& stages) {
  if (nblocks <= 0) return;
  BlockRun run(nblocks, stages);
  const int workers = block_workers(nblocks);
  if (workers == 1) {
    run.worker(0);
  } else {
#pragma omp parallel num_threads(workers)
    run.worker(omp_get_thread_num());
  }
  run.rethrow();
}

}  // namespace gm
