#pragma once
// The run: the phases in their fixed order, from the parameter file to the closing line.

#include <string>

#include "app/part_run.hpp"
#include "textio/console.hpp"

namespace gm {

// Runs every phase (of one part when part is on); throws gm::Error on any failure.
void run(Console& console, const std::string& parfile, PartRequest part = {});

}  // namespace gm
