// gmatrix-mpi: the genomic relationship matrix G, its inverse and log-determinant on the processes
// of an MPI job (mpirun -np P, or srun), with G in ScaLAPACK's block-cyclic layout over a process
// grid, so that G may be larger than one machine's memory. Configured by PARFILE (default
// "par.dat"); writes the files and the log of the one-process gmatrix (the log from rank 0).

#include <mpi.h>

#include <cstdio>
#include <new>
#include <string>

#include "config/settings.hpp"
#include "mpi/distributed_run.hpp"
#include "mpi/process_grid.hpp"
#include "textio/console.hpp"
#include "textio/error.hpp"

namespace {

// The log of the root; the other processes write nowhere.
struct NullFile {
  std::FILE* f = std::fopen("/dev/null", "w");
  ~NullFile() {
    if (f != nullptr) std::fclose(f);
  }
};

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int status = 1;
  bool shared_failure = true;  // false: a failure the other processes may not see
  {
    const gm::ProcessGrid grid;
    NullFile null;
    gm::Console console = grid.root() ? gm::Console() : gm::Console(null.f, null.f);
    const std::string parfile = argc > 1 ? argv[1] : gm::kParFile;
    try {
      gm::run_distributed(parfile, grid, console);
      status = 0;
    } catch (const gm::Error& e) {
      console.error(e.what());
      shared_failure = e.kind() != gm::ErrorKind::Allocation;
    } catch (const std::bad_alloc&) {
      console.error("out of memory");
      shared_failure = false;
    } catch (const std::exception& e) {
      console.error(e.what());
      shared_failure = false;
    }
    std::fflush(stdout);
    // A failure of one process alone would leave the others waiting in a collective step; a
    // process other than the root says which it was, since its log goes nowhere.
    if (status != 0 && !shared_failure) {
      if (!grid.root()) std::fprintf(stderr, "gmatrix-mpi: rank %d failed alone\n", grid.rank());
      MPI_Abort(MPI_COMM_WORLD, 1);
    }
  }
  MPI_Finalize();
  return status;
}
