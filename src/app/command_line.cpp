/*
 * Reads the program's arguments into a CommandLine and answers help, version or a fault without
 * running the job, using the usage text built here. Arguments are taken left to right, and the
 * first help, version or fault returns at once: "--help --bogus" gives the help, while "--bogus
 * --help" gives the fault. Also builds the closing line of a run from the wall time since a start
 * point and the peak resident memory.
 */
#include "app/command_line.hpp"

#include <sys/resource.h>

#include <charconv>
#include <cstdio>

#include "app/build_identity.hpp"
#include "config/keyword_help.hpp"
#include "config/loader.hpp"
#include "config/settings.hpp"
#include "linalg/blas_info.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// "i/k" with 1 <= i <= k; false when the text is anything else.
bool read_part(std::string_view text, CommandLine& cl) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  auto number = [](std::string_view t, std::int64_t& v) {
    // from_chars must consume the whole piece and the piece must not be empty, so "2/5x", "/3" and
    // "+2/5" are rejected. "2/5" sets part 2 of 5, while "0/3" and "3/2" fail the range check.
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

// Keeps what was parsed so far, marks the line Wrong with its message, and is returned by callers
// at once.
CommandLine wrong(CommandLine cl, std::string fault) {
  cl.action = CommandLine::Action::Wrong;
  cl.fault = std::move(fault);
  return cl;
}

// The column where the meanings of the usage lines start.
constexpr std::size_t kMeaningColumn = 29;

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, const Program& program) {
  CommandLine cl;
  bool have_file = false;
  bool options_done = false;  // after "--", a parameter file whose name starts with "-"
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" has one character and counts as a file name, as does every argument after "--".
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
        if (!program.parts) {
          return wrong(cl, "--part is an option of gmatrix only: " + std::string(program.name) +
                               " makes the whole G on the processes of the job (for a part of "
                               "G run gmatrix --part i/k)");
        }
        // "--part" has six characters, so any longer argument is the "--part=" form, and its value
        // starts at 7. "--part=" alone gives an empty value, which read_part rejects.
        const bool joined = arg.size() > 6;
        if (!joined && i + 1 >= argc) {
          return wrong(cl, "--part needs i/k, the part and the number of parts (1 <= i <= k)");
        }
        const std::string_view value = joined ? arg.substr(7) : std::string_view(argv[++i]);
        if (!read_part(value, cl)) {
          return wrong(cl,
                       "--part needs i/k, the part and the number of parts (1 <= i <= k), not " +
                           std::string(value));
        }
        continue;
      }
      if (arg == "--strict") {
        cl.job.strict = true;
        continue;
      }
      if (arg == "--no-parfile") {
        cl.job.no_parfile = true;
        continue;
      }
      if (arg == "--set" || arg.starts_with("--set=")) {
        // This is the same split as for --part: "--set" has five characters, and the joined value
        // starts after "--set=".
        const bool joined = arg.size() > 5;
        if (!joined && i + 1 >= argc) {
          return wrong(cl,
                       "--set needs KEYWORD=VALUE, a keyword of the parameter file and its "
                       "value");
        }
        const std::string_view value = joined ? arg.substr(6) : std::string_view(argv[++i]);
        // An Error from the check becomes the fault text, so a bad --set never throws out of the
        // parser.
        try {
          read_set_option(value);  // the keyword and the form; the value is read with the file
        } catch (const Error& e) {
          return wrong(cl, e.what());
        }
        cl.job.sets.emplace_back(value);
        continue;
      }
      if (arg == "--") {
        options_done = true;
        continue;
      }
      return wrong(cl, "unknown option " + std::string(arg));
    }
    // Only one positional argument is taken; the second is named in the fault together with the
    // first.
    if (have_file) {
      return wrong(cl,
                   "more than one parameter file: " + cl.job.parfile + " and " + std::string(arg));
    }
    cl.job.parfile = std::string(arg);
    have_file = true;
  }
  // This is checked after the loop, because the file name may come before or after --no-parfile.
  if (cl.job.no_parfile && have_file) {
    return wrong(cl, "--no-parfile reads no parameter file, and the command line names one: " +
                         cl.job.parfile +
                         " (give the settings by --set, or leave out --no-parfile)");
  }
  return cl;
}

std::string usage_text(const Program& program) {
  const std::string name(program.name);
  std::string t;
  // The synopsis, then its meaning from kMeaningColumn on (on the next line when the synopsis
  // reaches that column), each further line of the meaning indented as far.
  auto usage = [&](const std::string& synopsis, std::string_view meaning) {
    // The first usage line starts with "usage: " and later ones with seven spaces, so the program
    // names line up. For example, "usage: gmatrix [PARFILE]" is 24 characters and is padded to 29,
    // while the --set synopsis is longer, so its meaning starts on a new line after 29 spaces.
    std::string head = (t.empty() ? "usage: " : "       ") + name + synopsis;
    if (head.size() < kMeaningColumn) {
      head.resize(kMeaningColumn, ' ');
    } else {
      head += "\n" + std::string(kMeaningColumn, ' ');
    }
    t += head;
    for (const char c : meaning) {
      t += c;
      // Each newline in the meaning is followed by 29 spaces, so continued lines start under the
      // first.
      if (c == '\n') t += std::string(kMeaningColumn, ' ');
    }
    t += '\n';
  };
  std::string run = "run the job of PARFILE (default: par.dat)";
  // The program's own note on how it runs follows as a second line of the same meaning.
  if (!program.runs.empty()) (run += '\n') += program.runs;
  usage(" [PARFILE]", run);
  if (program.parts) {
    usage(" --part i/k [PARFILE]",
          "part i of k of a run split into row blocks of G: the\n"
          "rows of the triangular G files, each file named with\n"
          ".part_k_i; the parts, concatenated in order, are the files\n"
          "of the whole run");
  }
  usage(" --set KEYWORD=VALUE ... [PARFILE]",
        "a setting of the parameter file given on the command\n"
        "line, as if its line were appended to the file (it wins\n"
        "over the file's own line); repeatable; the \"$\" may be\n"
        "left out; VALUE \"default\": the keyword's default");
  usage(" --no-parfile --set KEYWORD=VALUE ...",
        "no parameter file: the run starts from the keywords'\n"
        "defaults and takes the --set options alone (no PARFILE\n"
        "may be named)");
  usage(" --strict ... [PARFILE]",
        "every warning is an error (status 1); those of the\n"
        "settings (a keyword typo, a decimal comma, an output\n"
        "without its file keyword) stop the run before any input\n"
        "is read");
  usage(" --help", "this text: the parameter file and every keyword");
  std::string version = "the version and the BLAS/LAPACK in use";
  if (!program.libraries.empty()) {
    version = "the version, the BLAS/LAPACK and ";
    (version += program.libraries) += " in use";
  }
  usage(" --version", version);
  return t;
}

int answer_command_line(const CommandLine& cl, const Program& program, Console& console,
                        std::string_view library_versions) {
  // Run writes nothing and returns kDone, the same status as help and version. Only a wrong line
  // returns kWrongCommand, with the usage after the fault on standard error.
  switch (cl.action) {
    case CommandLine::Action::Help:
      console.text(usage_text(program) + parameter_file_help());
      return kDone;
    case CommandLine::Action::Version: {
      std::string text =
          std::string(program.name) + " " + version_text() + "\n" + blas_description() + "\n";
      if (!library_versions.empty()) (text += library_versions) += "\n";
      console.text(text);
      return kDone;
    }
    case CommandLine::Action::Wrong:
      console.status(cl.fault + "\n" + usage_text(program));
      return kWrongCommand;
    case CommandLine::Action::Run:
      break;
  }
  return kDone;
}

double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // For example, 467968 kB divided by 1024 gives 457.0 MB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kB on Linux
}

std::string resources(std::chrono::steady_clock::time_point start, double peak_mb) {
  // The steady clock is unaffected by changes to the system clock. snprintf cuts the text at the
  // 96-byte buffer's end if it ever grew longer.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[96];
  std::snprintf(text, sizeof text, "wall time %.2f s, peak memory %.1f MB", wall, peak_mb);
  return text;
}

}  // namespace gm
