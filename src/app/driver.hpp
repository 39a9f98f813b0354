#pragma once
// The run: the phases in their fixed order, from the parameter file to the closing line.

#include <string>

#include "textio/console.hpp"

namespace gm {

// Runs every phase; throws gm::Error on any failure.
void run(Console& console, const std::string& parfile);

}  // namespace gm
