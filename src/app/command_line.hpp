#pragma once
// The command line: "gmatrix [PARFILE]", "--help", "--version". A wrong command line never runs
// the job.

#include <string>

namespace gm {

struct CommandLine {
  enum class Action { Run, Help, Version, Wrong };
  Action action = Action::Run;
  std::string parfile = "par.dat";
  std::string fault;  // Wrong: what is wrong
};

CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace gm
