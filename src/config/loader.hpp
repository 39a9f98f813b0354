#pragma once
// The parameter-file loader: file keywords, the separator line "%PARSTART", numeric keywords.

#include <string>

#include "config/settings.hpp"
#include "support/line_source.hpp"

namespace gm {

// Reads the parameter file parfile ("par.dat" of the working directory by default); file names in
// it stay relative to the working directory.
Settings load_settings(const std::string& parfile = kParFile);
// Reads a parameter file from a line source (the file itself, or text in tests).
Settings load_settings(LineSource src);

}  // namespace gm
