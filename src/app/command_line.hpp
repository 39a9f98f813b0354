#pragma once
// The command line: "gmatrix [--part i/k] [PARFILE]", "--help", "--version". A wrong command line
// never runs the job.

#include <cstdint>
#include <string>

namespace gm {

struct CommandLine {
  enum class Action { Run, Help, Version, Wrong };
  Action action = Action::Run;
  std::string parfile = "par.dat";
  std::string fault;  // Wrong: what is wrong
  // "--part i/k": the run makes part index (1 .. count) of a G split into count row blocks.
  std::int64_t part_index = 0;
  std::int64_t part_count = 0;  // 0: the whole G
};

CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace gm
