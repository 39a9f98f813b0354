#pragma once
// The cores of the node a process of a distributed run shares with the job's other processes
// there, for its share of the threads (run_thread_count).

#include <mpi.h>

#include "linalg/threads.hpp"

namespace gm {

// Collective over comm: the processes of comm on this process's node (one shared-memory domain),
// the cores this process may run on, and the cores any of them may run on.
NodeCores node_cores(MPI_Comm comm);

}  // namespace gm
