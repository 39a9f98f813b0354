// Which names each kind of input reader takes. A named pipe is held open here for reading and
// writing, so that no open of it can wait for a writer: a reader that opened it anyway is caught
// by the test, not by a hang.

#include "support/input_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../scratch_dir.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

struct NotRegular {
  const char* name;
  const char* message;  // after "cannot read file <path>: "
};

class InputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.path("folder"));
    ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
    held = ::open(dir.path("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    std::filesystem::create_symlink("/dev/null", dir.path("device"));
    dir.write("file", "text\n");
  }
  void TearDown() override { ::close(held); }

  // The message of the Io error open_input throws, the folder's path shown as "@/".
  std::string error_of(const std::string& name, InputAccess access) const {
    try {
      std::fclose(open_input(dir.path(name), access));
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Io);
      std::string m = e.what();
      if (const auto at = m.find(dir.path("")); at != std::string::npos) {
        m.replace(at, dir.path("").size(), "@/");
      }
      return m;
    }
    return "no error";
  }

  testing_support::ScratchDir dir;
  int held = -1;
};

TEST_F(InputFile, SeekableTakesOnlyARegularFile) {
  const NotRegular cases[] = {
      {"folder", "Is a directory"},
      {"pipe", "it is a named pipe (FIFO), not a regular file"},
      {"device", "it is a character device, not a regular file"},
  };
  for (const NotRegular& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.name, InputAccess::Seekable),
              std::string("cannot read file @/") + c.name + ": " + c.message);
  }
  EXPECT_EQ(error_of("file", InputAccess::Seekable), "no error");
  EXPECT_EQ(error_of("absent", InputAccess::Seekable),
            "cannot open file @/absent: No such file or directory");
}

// A reader that goes through its file once takes pipes and devices, as it always did.
TEST_F(InputFile, StreamTakesPipesAndDevices) {
  EXPECT_EQ(error_of("pipe", InputAccess::Stream), "no error");
  EXPECT_EQ(error_of("device", InputAccess::Stream), "no error");
  EXPECT_EQ(error_of("absent", InputAccess::Stream),
            "cannot open file @/absent: No such file or directory");
}

}  // namespace
}  // namespace gm
