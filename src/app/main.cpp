// gmatrix: genomic relationship matrix G, its inverse and log-determinant, from the SNP genotypes
// of a set of animals. Configured by a parameter file ("par.dat" in the working directory unless
// the command line names another).

#include <chrono>
#include <new>

#include "app/command_line.hpp"
#include "app/driver.hpp"
#include "app/thread_wait.hpp"
#include "linalg/blas_workspace.hpp"
#include "support/console.hpp"
#include "support/error.hpp"

namespace {

int run_job(gm::Console& console, const gm::JobRequest& job, gm::PartRequest part) {
  try {
    gm::run(console, job, part);
    return gm::kDone;
  } catch (const gm::Error& e) {
    console.error(e.what());
  } catch (const std::bad_alloc&) {
    console.error("out of memory");
  } catch (const std::exception& e) {
    console.error(e.what());
  }
  return gm::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  gm::restart_with_passive_thread_wait(argv);
  const auto start = std::chrono::steady_clock::now();
  gm::Console console;
  const gm::CommandLine cl = gm::parse_command_line(argc, argv, gm::kGmatrix);
  if (cl.action != gm::CommandLine::Action::Run) {
    return gm::answer_command_line(cl, gm::kGmatrix, console);
  }
  const int status = run_job(console, cl.job, {cl.part_index, cl.part_count});
  console.status(gm::resources(start, gm::peak_memory_mb()));
  return gm::end_of_run(status);
}
