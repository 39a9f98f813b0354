#pragma once
// The command line of both programs: "gmatrix [--part i/k] [OPTIONS] [PARFILE]" and
// "gmatrix-mpi [OPTIONS] [PARFILE]" (OPTIONS: "--set KEYWORD=VALUE", "--strict", "--no-parfile"
// in place of PARFILE), each with
// "--help" and "--version"; and the closing line of a run on
// standard error. A wrong command line never runs the job.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/job_request.hpp"
#include "support/console.hpp"

namespace gm {

// What tells the two programs apart on the command line.
struct Program {
  std::string_view name;       // as the user types it, and as standard error names the program
  bool parts;                  // takes "--part i/k"
  std::string_view runs;       // how the job runs, for the usage
  std::string_view libraries;  // named by --version besides BLAS/LAPACK
};
inline constexpr Program kGmatrix{"gmatrix", true, "", ""};
inline constexpr Program kGmatrixMpi{"gmatrix-mpi", false,
                                     "on the processes of an MPI job: mpirun -np P gmatrix-mpi "
                                     "[PARFILE]",
                                     "the MPI library"};

struct CommandLine {
  enum class Action { Run, Help, Version, Wrong };
  Action action = Action::Run;
  JobRequest job;     // the parameter file, "--set" and "--strict"
  std::string fault;  // Wrong: what is wrong
  // "--part i/k": the run makes part index (1 .. count) of a G split into count row blocks.
  std::int64_t part_index = 0;
  std::int64_t part_count = 0;  // 0: the whole G
};

// Exit statuses: the run finished, it stopped on an error, the command line was wrong.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kWrongCommand = 2;

CommandLine parse_command_line(int argc, const char* const* argv,
                               const Program& program = kGmatrix);

// The usage lines of the program.
std::string usage_text(const Program& program);

// For a command line that runs no job (Help, Version, Wrong): writes the help or the version to
// standard output, or the fault and the usage to standard error, and returns the exit status.
// library_versions: the version lines of the libraries besides BLAS/LAPACK (the MPI library's).
int answer_command_line(const CommandLine& cl, const Program& program, Console& console,
                        std::string_view library_versions = {});

// Peak memory of this process in MB (its largest resident set so far).
double peak_memory_mb();

// "wall time 12.34 s, peak memory 456.7 MB": the closing line of a run, whatever its outcome,
// the wall time since start.
std::string resources(std::chrono::steady_clock::time_point start, double peak_mb);

}  // namespace gm
