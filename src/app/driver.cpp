/*
 * Runs the job with a part layout when a part is asked for, and otherwise with the whole-matrix
 * layout.
 */
#include "app/driver.hpp"

#include "app/layouts/whole_layout.hpp"
#include "app/run_phases.hpp"

namespace gm {

void run(Console& console, const JobRequest& job, PartRequest part) {
  if (part.on()) {
    PartLayout layout(part, console);
    run_job(console, job, layout);
  } else {
    WholeLayout layout;
    run_job(console, job, layout);
  }
}

}  // namespace gm
