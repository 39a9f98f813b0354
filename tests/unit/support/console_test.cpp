// Warnings on the console, and "--strict", under which every warning is an error instead.

#include "support/console.hpp"

#include <gtest/gtest.h>

#include "support/error.hpp"

namespace gm {
namespace {

// A warning goes to the log and standard error; under --strict it writes nothing and is a Settings
// error holding its text, the warnings of one batch making one error.
TEST(Console, StrictMakesEveryWarningAnError) {
  Console console = Console::to_string();
  console.warnings({"first"});
  const std::string log = " warning: first\n", errors = "gmatrix: warning: first\n";
  EXPECT_EQ(console.captured(), log);
  EXPECT_EQ(console.captured_errors(), errors);
  console.make_warnings_errors();
  console.warnings({});
  try {
    console.warnings({"first", "second"});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Settings);
    EXPECT_EQ(std::string(e.what()), "--strict: a warning stops the run\nfirst\nsecond");
  }
  try {
    console.warning(Record().text("warning: count:").i64(3));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "--strict: a warning stops the run\ncount: 3");
  }
  EXPECT_EQ(console.captured(), log);
  EXPECT_EQ(console.captured_errors(), errors);
}

}  // namespace
}  // namespace gm
