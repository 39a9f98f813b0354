#pragma once
// The number of threads of the run: the program's own parallel loops (OpenMP), OpenBLAS and
// oneDNN (which runs on the same OpenMP threads) all follow one setting.

#include <cstdint>
#include <functional>

namespace gm {

// requested <= 0 means every core of the machine. Returns the number now in effect.
int set_threads(int requested);

// The number of threads in effect for the program's parallel loops.
int thread_count();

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
