#include "app/command_line.hpp"

#include <charconv>
#include <string_view>

#include "config/settings.hpp"

namespace gm {

namespace {

// "i/k" with 1 <= i <= k; false when the text is anything else.
bool read_part(std::string_view text, CommandLine& cl) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  auto number = [](std::string_view t, std::int64_t& v) {
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty();
  };
  std::int64_t i = 0, k = 0;
  if (!number(text.substr(0, slash), i) || !number(text.substr(slash + 1), k)) return false;
  if (i < 1 || i > k) return false;
  cl.part_index = i;
  cl.part_count = k;
  return true;
}

}  // namespace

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
      if (arg == "--part" || arg.starts_with("--part=")) {
        const bool joined = arg.size() > 6;
        if (!joined && i + 1 >= argc) {
          cl.action = CommandLine::Action::Wrong;
          cl.fault = "--part needs i/k, the part and the number of parts (1 <= i <= k)";
          return cl;
        }
        const std::string_view value = joined ? arg.substr(7) : std::string_view(argv[++i]);
        if (!read_part(value, cl)) {
          cl.action = CommandLine::Action::Wrong;
          cl.fault = "--part needs i/k, the part and the number of parts (1 <= i <= k), not " +
                     std::string(value);
          return cl;
        }
        continue;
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
