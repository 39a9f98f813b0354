#pragma once
// Runs the real gmatrix binary in a fresh temporary directory on small fixture files.

#include <map>
#include <string>
#include <vector>

namespace gm::e2e {

struct RunResult {
  int exit_code = -1;
  std::string log;        // standard output
  std::string err;        // standard error without the closing line of resources
  std::string resources;  // the closing line: "gmatrix: wall time ... s, peak memory ... MB"
};

// A run with standard error on a pseudo-terminal and standard output in a file.
struct TerminalRun {
  int exit_code = -1;
  std::string log;       // standard output
  std::string terminal;  // what the terminal received
};

class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const;
  // Copies files of tests/data/<folder>/ into the directory.
  void copy_fixture(const std::string& folder) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> files() const;  // names in the directory, sorted
  // Runs gmatrix with the command-line arguments args (as typed in a shell).
  RunResult run(const std::string& args = "") const;
  TerminalRun run_in_terminal(const std::string& args = "") const;
  // Runs gmatrix under an address-space limit of kib KiB (`ulimit -v`), killed after seconds: a
  // run that hangs gives exit code 137 instead of hanging the test.
  RunResult run_limited(long kib, int seconds) const;
  // Runs gmatrix killed after seconds, as a guard only: a run that hangs (on a named pipe, say)
  // ends with exit code 137 and fails its test instead of blocking the suite.
  RunResult run_within(int seconds, const std::string& args = "") const;
  // Runs gmatrix with the command-line arguments args, killed after seconds (a run that hangs
  // gives exit code 137 instead of hanging the test), under a file-size limit of bytes when bytes
  // >= 0 (`ulimit -f`, set before the program starts, with SIGXFSZ ignored, so that a write past
  // the limit fails with EFBIG as one on a full disk fails with ENOSPC). The limit holds for the
  // logs too.
  RunResult run_file_limited(long bytes, const std::string& args, int seconds) const;
  // Runs gmatrix with environment settings before it ("OPENBLAS_NUM_THREADS=1").
  RunResult run_with(const std::string& environment) const;
  // Runs gmatrix as the argument of another program (a loader named on the command line:
  // "/lib64/ld-linux-x86-64.so.2 gmatrix ARGS").
  RunResult run_under(const std::string& launcher, const std::string& args) const;
  // Runs gmatrix-simulate with the given arguments, writing into this directory.
  void simulate(const std::string& args) const;

 private:
  RunResult run_command(const std::string& command) const;
  RunResult collect(int status) const;
  std::string path_;
};

// The log with the seconds of every timing line replaced by "<seconds>".
std::string mask_timings(const std::string& log);
std::string read_file(const std::string& path);
std::string test_data(const std::string& relative);

// Whitespace-separated tokens of a text.
std::vector<std::string> tokens(const std::string& text);

// The job of a parameter file as "--set" options, one per keyword line and its value line (in the
// file's order, "%PARSTART" left out), for a run given on the command line alone; each option in
// single quotes and its keyword without "$", so that the shell changes nothing.
std::string set_options_of(const std::string& par);

}  // namespace gm::e2e
