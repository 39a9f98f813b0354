#pragma once
// The number of threads of the run: the program's own parallel loops (OpenMP), OpenBLAS and
// oneDNN (which runs on the same OpenMP threads) all follow one setting.

namespace gm {

// requested <= 0 means every core of the machine. Returns the number now in effect.
int set_threads(int requested);

// The number of threads in effect for the program's parallel loops.
int thread_count();

}  // namespace gm
