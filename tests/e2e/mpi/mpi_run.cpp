#include "mpi/mpi_run.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace gm::e2e {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The MPI library keeps memory of its own (and of plugins it unloads) to the end of the process,
// which the leak checker would report as gmatrix-mpi's; memory errors are still checked.
constexpr const char* kMpiEnvironment = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
#else
constexpr const char* kMpiEnvironment = "";
#endif

bool as_number(const std::string& t, double& v) {
  if (t.find_first_of("0123456789") == std::string::npos) return false;
  const char* end = t.data() + t.size();
  const auto res = std::from_chars(t.data(), end, v);
  return res.ec == std::errc() && res.ptr == end;
}

// The closing line of resources ("gmatrix-mpi: wall time ..."), which differs from run to run,
// moved from r.err to r.resources.
void take_resources(RunResult& r) {
  const std::size_t last = r.err.rfind("gmatrix-mpi: wall time ");
  if (last == std::string::npos || (last > 0 && r.err[last - 1] != '\n')) return;
  const std::size_t end = r.err.find('\n', last);
  const std::size_t after = end == std::string::npos ? r.err.size() : end + 1;
  r.resources = r.err.substr(last, after - last);
  r.err.erase(last, after - last);
}

}  // namespace

RunResult run_mpi(const Workdir& dir, int np, const std::string& args) {
  // timeout: a process left waiting in a collective step must fail the test, not hang it.
  const std::string cmd = "cd '" + dir.path() + "' && " + kMpiEnvironment +
                          "timeout 300 '" GM_MPIEXEC "' --oversubscribe --allow-run-as-root -np " +
                          std::to_string(np) + " '" GM_MPI_BINARY "' " + args +
                          " > stdout.log 2> stderr.log";
  const int status = std::system(cmd.c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.log = dir.read("stdout.log");
  r.err = dir.read("stderr.log");
  std::remove((dir.path() + "/stdout.log").c_str());
  std::remove((dir.path() + "/stderr.log").c_str());
  take_resources(r);
  return r;
}

::testing::AssertionResult agree(const std::string& what, const std::string& one,
                                 const std::string& mpi) {
  const std::vector<std::string> a = tokens(one), b = tokens(mpi);
  // The first item that differs tells more than the counts alone (a line left out, a value off).
  for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    const std::string x_text = k < a.size() ? a[k] : "(end)",
                      y_text = k < b.size() ? b[k] : "(end)";
    if (x_text == y_text) continue;
    double x = 0, y = 0;
    if (!as_number(x_text, x) || !as_number(y_text, y) ||
        std::fabs(x - y) > 1e-10 * std::max({std::fabs(x), std::fabs(y), 1e-3})) {
      return ::testing::AssertionFailure()
             << what << ", item " << k << " of " << a.size() << " in the one-process run, "
             << b.size() << " in the distributed run: " << x_text << " against " << y_text;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string comparable_log(const std::string& log) {
  std::istringstream in(mask_timings(log));
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.find("process grid") == std::string::npos) out += line + "\n";
  }
  return out;
}

}  // namespace gm::e2e
