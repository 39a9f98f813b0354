#pragma once
// What the command line asks of a run besides its layout: the parameter file (or none), the
// settings given on the command line and whether warnings stop the run.

#include <string>
#include <vector>

#include "config/settings.hpp"

namespace gm {

struct JobRequest {
  std::string parfile = kParFile;
  // "--no-parfile": no parameter file is read; the run starts from the defaults and takes the
  // "--set" options alone, so that a script needs to write no file.
  bool no_parfile = false;
  std::vector<std::string> sets;  // "--set KEYWORD=VALUE", in command-line order
  bool strict = false;            // "--strict": every warning is an error
};

}  // namespace gm
