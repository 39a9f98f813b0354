// gmatrix-mpi: the genomic relationship matrix G, its inverse and log-determinant on the processes
// of an MPI job (mpirun -np P, or srun), with G in ScaLAPACK's block-cyclic layout over a process
// grid, so that G may be larger than one machine's memory. The command line of gmatrix but for
// --part: PARFILE (default "par.dat"), --help, --version; writes the files and the log of the
// one-process gmatrix (the log, the messages and the closing line from rank 0).

#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "app/command_line.hpp"
#include "mpi/distributed_run.hpp"
#include "mpi/process_grid.hpp"
#include "support/console.hpp"
#include "support/error.hpp"

namespace {

// The log of the root; the other processes write nowhere.
struct NullFile {
  std::FILE* f = std::fopen("/dev/null", "w");
  ~NullFile() {
    if (f != nullptr) std::fclose(f);
  }
};

// "MPI 3.1, Open MPI v4.1.4, ...": the standard and the first line of the library's own version.
std::string mpi_library() {
  int version = 0, subversion = 0, length = 0;
  MPI_Get_version(&version, &subversion);
  char text[MPI_MAX_LIBRARY_VERSION_STRING] = {};
  MPI_Get_library_version(text, &length);
  std::string library(text, static_cast<std::size_t>(length));
  library = library.substr(0, library.find('\n'));
  while (!library.empty() && (library.back() == ' ' || library.back() == '\0')) library.pop_back();
  return "MPI " + std::to_string(version) + "." + std::to_string(subversion) + ", " + library;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  MPI_Init(&argc, &argv);
  gm::set_program_name(gm::kGmatrixMpi.name);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  NullFile null;
  gm::Console console = rank == 0 ? gm::Console() : gm::Console(null.f, null.f);
  // Every process reads the same command line and comes to the same answer: help, the version
  // and a wrong command line end every process with one status, the root alone writing.
  const gm::CommandLine cl = gm::parse_command_line(argc, argv, gm::kGmatrixMpi);
  if (cl.action != gm::CommandLine::Action::Run) {
    const int status = gm::answer_command_line(cl, gm::kGmatrixMpi, console, mpi_library());
    MPI_Finalize();
    return status;
  }
  int status = gm::kFailed;
  bool shared_failure = true;  // false: a failure the other processes may not see
  {
    const gm::ProcessGrid grid;
    try {
      gm::run_distributed(cl.job, grid, console);
      status = gm::kDone;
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
    if (status != gm::kDone && !shared_failure) {
      if (!grid.root()) std::fprintf(stderr, "gmatrix-mpi: rank %d failed alone\n", grid.rank());
      MPI_Abort(MPI_COMM_WORLD, gm::kFailed);
    }
    // The closing line of gmatrix: the root's wall time and the largest peak memory of any
    // process (the memory a node must have for one process).
    const double peak = gm::peak_memory_mb();
    double largest = peak;
    MPI_Reduce(&peak, &largest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    console.status(gm::resources(start, largest));
  }
  MPI_Finalize();
  return status;
}
