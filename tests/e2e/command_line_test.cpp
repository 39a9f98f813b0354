// The command line: a parameter file named on it, --help, --version, a wrong command line (which
// never runs the job), the closing line of resources, and progress lines on a terminal only.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "harness.hpp"

namespace gm::e2e {
namespace {

const std::regex kResources(R"(gmatrix: wall time \d+\.\d\d s, peak memory \d+\.\d MB\n)");

TEST(CommandLine, NamedParameterFileKeepsNamesRelativeToTheWorkingDirectory) {
  Workdir plain;
  plain.copy_fixture("e2e/small");
  const RunResult expected = plain.run();
  Workdir dir;
  dir.copy_fixture("e2e/small");
  std::filesystem::create_directory(dir.path() + "/jobs");
  dir.write("jobs/first.par", dir.read("par.dat"));
  std::remove((dir.path() + "/par.dat").c_str());
  const RunResult r = dir.run("jobs/first.par");
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(mask_timings(r.log), mask_timings(expected.log));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::regex_match(r.resources, kResources)) << r.resources;
}

TEST(CommandLine, MissingParameterFileIsNamed) {
  Workdir dir;
  const RunResult r = dir.run("other.par");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("gmatrix: error: cannot open file other.par"), std::string::npos) << r.err;
  // The resources close a failed run too.
  EXPECT_TRUE(std::regex_match(r.resources, kResources)) << r.resources;
}

// A setting rejected in a parameter file named on the command line is reported against that
// file, whether the loader or the check of the settings rejects it.
struct BadSetting {
  const char* lines;    // added to the numeric keywords of the fixture's parameter file
  const char* message;  // after "gmatrix: error: "
};

class BadSettingInNamedFile : public ::testing::TestWithParam<BadSetting> {};

TEST_P(BadSettingInNamedFile, IsReportedAgainstThatFile) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  std::filesystem::create_directory(dir.path() + "/jobs");
  dir.write("jobs/job-c.par", dir.read("par.dat") + GetParam().lines);
  const RunResult r = dir.run("jobs/job-c.par");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, std::string("gmatrix: error: ") + GetParam().message + "\n");
  EXPECT_NE(r.log.find(GetParam().message), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingInNamedFile,
    ::testing::Values(BadSetting{"$OUTPRECISION\n200\n",
                                 "jobs/job-c.par: \"$OUTPRECISION\" is 200; accepted values: 0 "
                                 "(free format) to 99 (digits of the value format)"},
                      BadSetting{"$MINMAF\nabc\n",
                                 "line 11 of jobs/job-c.par: the value of $MINMAF (\"abc\") is not "
                                 "a number"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The rows of the keyword table of docs/keywords.md: keyword and default.
std::vector<std::pair<std::string, std::string>> documented_keywords() {
  std::istringstream in(read_file(test_data("../../docs/keywords.md")));
  std::vector<std::pair<std::string, std::string>> rows;
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("<!-- keyword table", 0) == 0) table = true;
    if (line.rfind("<!-- end of keyword table", 0) == 0) table = false;
    if (!table || line.rfind("| `$", 0) != 0) continue;
    const std::size_t end = line.find('`', 3);
    const std::size_t cell = line.find("| ", end) + 2;
    rows.emplace_back(line.substr(3, end - 3), line.substr(cell, line.find(" |", cell) - cell));
  }
  return rows;
}

TEST(CommandLine, HelpListsEveryDocumentedKeywordAndRunsNothing) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  const std::vector<std::string> before = dir.files();
  const RunResult r = dir.run("--help");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.log.rfind("usage: gmatrix [PARFILE]", 0), 0u) << r.log;
  const auto rows = documented_keywords();
  EXPECT_GE(rows.size(), 38u);
  for (const auto& [keyword, fallback] : rows) {
    const std::size_t at = r.log.find("\n" + keyword);
    ASSERT_NE(at, std::string::npos) << keyword;
    EXPECT_NE(r.log.substr(at, r.log.find("\n$", at + 1) - at).find(fallback), std::string::npos)
        << keyword << " default " << fallback;
  }
  EXPECT_EQ(dir.files(), before);
}

TEST(CommandLine, VersionNamesTheBlasInUse) {
  Workdir dir;
  const RunResult r = dir.run("--version");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.log.rfind("gmatrix ", 0), 0u) << r.log;
  EXPECT_NE(r.log.find("OpenBLAS"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("LAPACK 3."), std::string::npos) << r.log;
}

// The OpenMP threads wait passively (the runtime's spin count 0, as it shows it under
// OMP_DISPLAY_ENV=verbose in the run that does the work) unless the environment says how they wait.
TEST(CommandLine, ThreadsWaitPassivelyUnlessTheEnvironmentSaysOtherwise) {
  struct Case {
    const char* environment;
    bool passive;  // the spin count 0
  };
  for (const Case& c : {Case{"", true}, Case{"OMP_WAIT_POLICY=active", false},
                        Case{"GOMP_SPINCOUNT=1000", false}}) {
    SCOPED_TRACE(c.environment);
    Workdir dir;
    const RunResult r = dir.run_with(std::string("OMP_DISPLAY_ENV=verbose ") + c.environment);
    const std::size_t last = r.err.rfind("GOMP_SPINCOUNT = ");
    ASSERT_NE(last, std::string::npos) << r.err;
    EXPECT_EQ(r.err.compare(last, 21, "GOMP_SPINCOUNT = '0'\n") == 0, c.passive) << r.err;
  }
}

// The program interpreter gmatrix names in its program headers (PT_INTERP): the loader the
// system starts it with.
std::string program_interpreter() {
  const std::string elf = read_file(GM_BINARY);
  Elf64_Ehdr header{};
  if (elf.size() < sizeof header) return {};
  std::memcpy(&header, elf.data(), sizeof header);
  for (int k = 0; k < header.e_phnum; ++k) {
    Elf64_Phdr ph{};
    const std::size_t at = header.e_phoff + static_cast<std::size_t>(k) * header.e_phentsize;
    if (at + sizeof ph > elf.size()) break;
    std::memcpy(&ph, elf.data() + at, sizeof ph);
    if (ph.p_type == PT_INTERP) return std::string(elf.c_str() + ph.p_offset);
  }
  return {};
}

// Started by its loader named on the command line, /proc/self/exe is the loader, not gmatrix:
// gmatrix must run as itself (no restart that would hand its arguments to the loader), with the
// log of a plain run (which shows corners of G).
TEST(CommandLine, RunsUnderItsLoaderNamedOnTheCommandLine) {
  const std::string loader = program_interpreter();
  ASSERT_FALSE(loader.empty()) << "gmatrix names no program interpreter";
  Workdir dir;
  const RunResult version = dir.run_under(loader, "--version");
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.log.rfind("gmatrix ", 0), 0u) << version.log;
  Workdir plain;
  plain.copy_fixture("e2e/small");
  const RunResult expected = plain.run();
  ASSERT_EQ(expected.exit_code, 0) << expected.log;
  dir.copy_fixture("e2e/small");
  const RunResult r = dir.run_under(loader, "par.dat");
  EXPECT_EQ(r.exit_code, 0) << r.log << r.err;
  EXPECT_EQ(mask_timings(r.log), mask_timings(expected.log));
  EXPECT_EQ(r.err, "");
}

struct WrongCase {
  const char* args;
  const char* fault;
};

class WrongCommandLine : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongCommandLine, PrintsUsageToStandardErrorExitsTwoAndRunsNothing) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  const std::vector<std::string> before = dir.files();
  const RunResult r = dir.run(GetParam().args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(r.err.rfind(std::string("gmatrix: ") + GetParam().fault, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("usage: gmatrix [PARFILE]"), std::string::npos) << r.err;
  EXPECT_EQ(dir.files(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongCommandLine,
                         ::testing::Values(WrongCase{"--bogus", "unknown option --bogus"},
                                           WrongCase{"-x par.dat", "unknown option -x"},
                                           WrongCase{"par.dat other.par",
                                                     "more than one parameter file"},
                                           WrongCase{"--part", "--part needs i/k"},
                                           WrongCase{"--part 3/2 par.dat",
                                                     "--part needs i/k, the part and the number "
                                                     "of parts (1 <= i <= k), not 3/2"},
                                           WrongCase{"--no-parfile par.dat",
                                                     "--no-parfile reads no parameter file, and "
                                                     "the command line names one: par.dat (give "
                                                     "the settings by --set, or leave out "
                                                     "--no-parfile)\nusage: "},
                                           WrongCase{"par.dat --no-parfile --set DATATYPE=2",
                                                     "--no-parfile reads no parameter file"},
                                           WrongCase{"--no-parfile -- other.par",
                                                     "--no-parfile reads no parameter file, and "
                                                     "the command line names one: other.par"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Progress, OnATerminalOnlyAndTheLogUnchanged) {
  Workdir dir;
  dir.simulate("--animals 40 --markers 300 --seed 3");
  const RunResult plain = dir.run();
  ASSERT_EQ(plain.exit_code, 0) << plain.log;
  EXPECT_EQ(plain.err, "");  // no terminal, no progress
  const TerminalRun t = dir.run_in_terminal();
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(mask_timings(t.log), mask_timings(plain.log));
  for (const char* line :
       {"gmatrix: reading genotypes from marker.dat", "computing G = MM'", "factorising G",
        "inverting G", "gmatrix: writing gmatrix.txt", "gmatrix: wall time"}) {
    EXPECT_NE(t.terminal.find(line), std::string::npos) << line << " not in:\n" << t.terminal;
  }
  // Each progress line is rewritten in place and cleared when its phase ends.
  EXPECT_NE(t.terminal.find("\r\033[K"), std::string::npos);
}

}  // namespace
}  // namespace gm::e2e
