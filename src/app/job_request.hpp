#pragma once
// What the command line asks of a run besides its layout: the parameter file, the settings given
// on the command line and whether warnings stop the run.

#include <string>
#include <vector>

#include "config/settings.hpp"

namespace gm {

struct JobRequest {
  std::string parfile = kParFile;
  std::vector<std::string> sets;  // "--set KEYWORD=VALUE", in command-line order
  bool strict = false;            // "--strict": every warning is an error
};

}  // namespace gm
