// gmatrix: genomic relationship matrix G, its inverse and log-determinant, from the SNP genotypes
// of a set of animals. Configured by a parameter file ("par.dat" in the working directory unless
// the command line names another).

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <new>

#include "app/command_line.hpp"
#include "app/driver.hpp"
#include "linalg/blas_workspace.hpp"
#include "config/keyword_help.hpp"
#include "linalg/blas_info.hpp"
#include "textio/console.hpp"
#include "textio/error.hpp"

#ifndef GM_VERSION
#define GM_VERSION "unknown"
#endif

namespace {

// Exit statuses: the run finished, it stopped on an error, the command line was wrong.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongCommand = 2;

int run_job(gm::Console& console, const std::string& parfile, gm::PartRequest part) {
  try {
    gm::run(console, parfile, part);
    return kDone;
  } catch (const gm::Error& e) {
    console.error(e.what());
  } catch (const std::bad_alloc&) {
    console.error("out of memory");
  } catch (const std::exception& e) {
    console.error(e.what());
  }
  return kFailed;
}

// "wall time 12.3 s, peak memory 456.7 MB": the whole run, whatever its outcome.
std::string resources(std::chrono::steady_clock::time_point start) {
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  char text[96];
  std::snprintf(text, sizeof text, "wall time %.2f s, peak memory %.1f MB", wall,
                static_cast<double>(usage.ru_maxrss) / 1024.0);  // ru_maxrss is in kB on Linux
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  gm::Console console;
  const gm::CommandLine cl = gm::parse_command_line(argc, argv);
  switch (cl.action) {
    case gm::CommandLine::Action::Help:
      console.text(gm::help_text());
      return kDone;
    case gm::CommandLine::Action::Version:
      console.text("gmatrix " GM_VERSION "\n" + gm::blas_description() + "\n");
      return kDone;
    case gm::CommandLine::Action::Wrong:
      console.status(cl.fault + "\n" + gm::usage_text());
      return kWrongCommand;
    case gm::CommandLine::Action::Run:
      break;
  }
  const int status = run_job(console, cl.parfile, {cl.part_index, cl.part_count});
  console.status(resources(start));
  return gm::end_of_run(status);
}
