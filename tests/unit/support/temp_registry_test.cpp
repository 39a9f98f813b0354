// A run ended by SIGINT, SIGTERM or SIGHUP removes the temporary files of its unfinished outputs
// and still ends by that signal.

#include "support/temp_registry.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "../scratch_dir.hpp"
#include "support/output_file.hpp"

namespace gm {
namespace {

namespace fs = std::filesystem;

struct SignalCase {
  const char* name;
  int sig;
};

class InterruptedOutput : public ::testing::TestWithParam<SignalCase> {
 protected:
  testing_support::ScratchDir scratch_{"gm_temp_registry"};
};

// Two outputs half written, one committed; then the signal arrives.
[[noreturn]] void interrupted_while_writing(const std::string& dir, int sig) {
  OutputFile done(dir + "/done.txt");
  done.write("complete\n");
  done.commit();
  OutputFile g(dir + "/g.txt");
  OutputFile a(dir + "/a.txt");
  g.write(std::string(5 << 20, 'x'));  // past one block: on disk
  a.write("partial\n");
  std::raise(sig);
  std::_Exit(0);  // not reached: the signal ends the process
}

TEST_P(InterruptedOutput, RemovesTemporaryFilesAndEndsBySignal) {
  const int sig = GetParam().sig;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) interrupted_while_writing(scratch_.dir().string(), sig);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(scratch_.dir())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"done.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedOutput,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started with SIGHUP ignored (nohup): it stays ignored and the output is finished.
[[noreturn]] void hangup_ignored(const std::string& dir) {
  std::signal(SIGHUP, SIG_IGN);
  OutputFile g(dir + "/g.txt");
  g.write("x\n");
  std::raise(SIGHUP);
  g.commit();
  std::_Exit(live_temps() == 0 && fs::exists(dir + "/g.txt") ? 3 : 4);
}

// Needs a process in which no output was opened yet, hence a re-run of the test binary (which is
// a child of this one: the directory is named after the parent).
TEST(TempRegistry, IgnoredHangupStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
  const fs::path dir = fs::temp_directory_path() /
                       ("gm_temp_registry_hup_" + std::to_string(child ? ::getppid() : ::getpid()));
  fs::create_directories(dir);
  EXPECT_EXIT(hangup_ignored(dir.string()), ::testing::ExitedWithCode(3), "");
  fs::remove_all(dir);
}

TEST(TempRegistry, NamesAreForgottenOnceFinishedOrAbandoned) {
  testing_support::ScratchDir scratch("gm_temp_registry");
  const int before = live_temps();
  {
    OutputFile g(scratch.path("g.txt"));
    OutputFile a(scratch.path("a.txt"));
    EXPECT_EQ(live_temps(), before + 2);
    g.commit();
    EXPECT_EQ(live_temps(), before + 1);
  }
  EXPECT_EQ(live_temps(), before);
}

}  // namespace
}  // namespace gm
