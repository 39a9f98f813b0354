#include "app/command_line.hpp"

#include <string_view>

#include "config/settings.hpp"

namespace gm {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  cl.parfile = kParFile;
  bool have_file = false;
  bool options_done = false;  // after "--", a parameter file whose name starts with "-"
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--help" || arg == "-h") {
        cl.action = CommandLine::Action::Help;
        return cl;
      }
      if (arg == "--version" || arg == "-V") {
        cl.action = CommandLine::Action::Version;
        return cl;
      }
      if (arg == "--") {
        options_done = true;
        continue;
      }
      cl.action = CommandLine::Action::Wrong;
      cl.fault = "unknown option " + std::string(arg);
      return cl;
    }
    if (have_file) {
      cl.action = CommandLine::Action::Wrong;
      cl.fault = "more than one parameter file: " + cl.parfile + " and " + std::string(arg);
      return cl;
    }
    cl.parfile = std::string(arg);
    have_file = true;
  }
  return cl;
}

}  // namespace gm
