// "$THREADS": echoed only when the parameter file gives it, so older files keep their echo.

#include <gtest/gtest.h>

#include "config/echo.hpp"
#include "config/loader.hpp"
#include "config/run_plan.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

// Loads the text as par.dat and returns the echo that write_echo gives, captured into a string
// instead of printed.
std::string echo_of(const std::string& par) {
  Settings s = load_settings(LineSource::from_text("par.dat", par));
  Console console = Console::to_string();
  write_echo(s, console);
  return console.captured();
}

TEST(ThreadsSetting, EchoedOnlyWhenGiven) {
  const std::string without = echo_of("%PARSTART\n$MINMAF\n0.02\n");
  EXPECT_EQ(without.find("threads"), std::string::npos);
  const std::string with = echo_of("%PARSTART\n$MINMAF\n0.02\n$THREADS\n4\n");
  const std::string anchor = "Code for missing genotype";
  // after is the start of the line just below the anchor line, and end is the start of the line
  // below that, so the two bound exactly one echo line.
  const std::size_t after = with.find('\n', with.find(anchor)) + 1;
  const std::size_t end = with.find('\n', after) + 1;
  EXPECT_EQ(with.substr(after, end - after),
            " Number of threads (0: all cores)                                4\n");
  // Cutting that line out must give back the echo of the same file without $THREADS: the threads
  // line is the only difference.
  EXPECT_EQ(with.substr(0, after) + with.substr(end), without);
  // A count of 0 is echoed as 0 and is not replaced by a number of cores.
  EXPECT_NE(
      echo_of("%PARSTART\n$THREADS\n0\n").find("(0: all cores)                                0\n"),
      std::string::npos);
}

RunPlan plan_with_threads(const std::string& value) {
  return make_run_plan(
      load_settings(LineSource::from_text("par.dat", "%PARSTART\n$THREADS\n" + value + "\n")));
}

// Accepted: 0 (every core) to a fixed bound, the same on every machine; beyond it the OpenMP
// runtime would fail on its own.
TEST(ThreadsSetting, CountOutsideZeroTo1024IsRejected) {
  // A file without any $THREADS line must plan without error.
  EXPECT_NO_THROW(make_run_plan(load_settings(LineSource::from_text("par.dat", "%PARSTART\n"))));
  for (const char* value : {"0", "1", "1024"}) {
    EXPECT_NO_THROW(plan_with_threads(value)) << value;
  }
  // One value below the range and values from just above 1024 up to the largest 32-bit integer;
  // each message quotes the value as it was written.
  for (const char* value : {"-1", "1025", "100000", "2147483647"}) {
    try {
      plan_with_threads(value);
      ADD_FAILURE() << "$THREADS " << value << " was accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("par.dat: \"$THREADS\" is ") + value +
                                           "; accepted values: 0 (every core) or the number of "
                                           "threads, 1 to 1024");
    }
  }
}

}  // namespace
}  // namespace gm
