#include "app/driver.hpp"

#include "app/run_phases.hpp"
#include "app/whole_layout.hpp"

namespace gm {

void run(Console& console, const std::string& parfile, PartRequest part) {
  if (part.on()) {
    PartLayout layout(part, console);
    run_job(console, parfile, layout);
  } else {
    WholeLayout layout;
    run_job(console, parfile, layout);
  }
}

}  // namespace gm
