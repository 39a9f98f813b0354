#pragma once
// The number of threads of the run: the program's own parallel loops (OpenMP), OpenBLAS, oneDNN
// (which runs on the same OpenMP threads) and the threads the pedigree phase starts all follow
// one setting.

#include <cstdint>
#include <functional>
#include <optional>

namespace gm {

// The cores a process of the run may use, and how many processes of the job share them.
struct NodeCores {
  int own = 1;        // cores this process may run on (its affinity mask)
  int node = 1;       // cores the job's processes on this node may run on, together
  int processes = 1;  // the job's processes on this node
};

// A process alone on its machine: the cores it may run on.
NodeCores process_cores();

// The threads of one process, from "$THREADS" (given; nullopt when the parameter file does not
// set it) and the cores of its node:
//   given n > 0   n;
//   given 0       every core: all the process may run on when it is alone on its node, else its
//                 share of the node's cores (at least 1, at most the cores it may run on);
//   not given     0, the libraries' defaults (OMP_NUM_THREADS, OPENBLAS_NUM_THREADS or every
//                 core) when the process is alone on its node, else its share as for 0: the
//                 defaults of each process would put a thread on every core of the node, as many
//                 times over as there are processes.
int run_thread_count(std::optional<int> given, const NodeCores& cores);

// Applies a count of run_thread_count: n > 0 sets OpenMP (with it oneDNN), OpenBLAS and the
// threads of thread_count() to n; 0 leaves the libraries' defaults. Returns thread_count().
int apply_thread_count(int n);

// requested <= 0 means every core of the machine. Returns the number now in effect.
int set_threads(int requested);

// The number of threads in effect for the program's parallel loops and the threads it starts:
// the count last set, else OpenMP's default (OMP_NUM_THREADS or every core).
int thread_count();

// Runs work(0), ..., work(workers - 1) at once: work(0) on the calling thread, the others on
// threads started here, and returns when all have ended. The program starts its own threads
// (outside OpenMP's) only here, so that a watcher sees every start. work must not throw.
void run_on_threads(unsigned workers, const std::function<void(unsigned worker)>& work);

// Called with the number of workers at every run_on_threads (tests count the threads a phase
// starts with it); nullptr stops the watching.
using ThreadWatcher = void (*)(unsigned workers);
void watch_threads(ThreadWatcher watcher);

// Work cut into blocks 0 .. nblocks-1 (the lines of a file, the rows of a matrix to be written),
// done on the program's threads with the results kept in block order. Each stage gets the block
// and the worker (0 .. block_workers(nblocks) - 1); a worker runs one block at a time, so buffers
// kept per worker need no lock. The blocks are handed out in increasing order.
//   work  runs for several blocks at once;
//   put   (optional) runs for the blocks one at a time in increasing order, each after its work
//         and on the same worker: writing the blocks' text in file order while the next blocks
//         are being made.
// When a stage throws, no further block is handed out, the blocks handed out before it are
// finished, and the exception of the earliest failed block is thrown: the same error a pass over
// the blocks in order on one thread would have stopped at.
struct BlockStages {
  std::function<void(std::int64_t block, int worker)> work;
  std::function<void(std::int64_t block, int worker)> put;
};
void run_blocks(std::int64_t nblocks, const BlockStages& stages);

// The number of workers run_blocks uses for nblocks blocks.
int block_workers(std::int64_t nblocks);

// The buffer of one worker on cache lines of its own: workers that update their own buffers (a
// string's size changes with every append) must not write to one cache line, which would pass
// between the cores on every write.
template <class T>
struct alignas(64) WorkerSlot {
  T value;
};

}  // namespace gm
