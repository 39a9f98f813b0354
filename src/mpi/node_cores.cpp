#include "mpi/node_cores.hpp"

#include <sched.h>

namespace gm {

NodeCores node_cores(MPI_Comm comm) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) {
    // No mask to be had: the first cores, as many as OpenMP counts.
    const NodeCores alone = process_cores();
    for (int c = 0; c < alone.own && c < CPU_SETSIZE; ++c) CPU_SET(c, &mine);
  }
  MPI_Comm node = MPI_COMM_NULL;
  MPI_Comm_split_type(comm, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  NodeCores cores;
  MPI_Comm_size(node, &cores.processes);
  // The union of the masks: processes bound to one core each share nothing, processes free to
  // run anywhere share every core of the node.
  cpu_set_t all;
  MPI_Allreduce(&mine, &all, static_cast<int>(sizeof(cpu_set_t)), MPI_BYTE, MPI_BOR, node);
  MPI_Comm_free(&node);
  cores.own = CPU_COUNT(&mine);
  cores.node = CPU_COUNT(&all);
  return cores;
}

}  // namespace gm
