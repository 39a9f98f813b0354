#pragma once
// The threads of a run, from "$THREADS" and the cores of the machine: called once by each
// program after the settings are checked, before any phase starts a thread.

#include "config/settings.hpp"
#include "linalg/threads.hpp"

namespace gm {

// Sets the threads of OpenMP, oneDNN, OpenBLAS and the pedigree phase for a process whose node
// holds the cores given (process_cores() for a process alone on its machine); see
// run_thread_count. Without "$THREADS" a process alone on its node keeps the libraries'
// defaults. Returns the count in effect.
int set_run_threads(const Settings& s, const NodeCores& cores = process_cores());

}  // namespace gm
