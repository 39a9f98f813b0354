#include "textio/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../scratch_dir.hpp"
#include "textio/error.hpp"

namespace gm {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(scratch_.dir()), fs::directory_iterator()));
  }
  static std::string read(const std::string& p) { return testing_support::ScratchDir::read(p); }

  testing_support::ScratchDir scratch_{"gm_output_file"};
};

TEST_F(OutputFileTest, AppearsUnderItsNameOnlyAtCommit) {
  const std::string target = path("gmatrix.txt");
  {
    OutputFile out(target);
    out.write("first\n");
    out.buffer() += "second\n";
    out.flush_if_full();
    EXPECT_FALSE(fs::exists(target));
    out.commit();
  }
  EXPECT_EQ(read(target), "first\nsecond\n");
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}

TEST_F(OutputFileTest, WithoutCommitLeavesEarlierFileUntouched) {
  const std::string target = path("gmatrix.txt");
  std::ofstream(target) << "old\n";
  {
    OutputFile out(target);
    out.write(std::string(5 << 20, 'x'));  // more than one block: really written to disk
  }
  EXPECT_EQ(read(target), "old\n");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFileTest, MissingDirectoryIsIoErrorNamingTheFile) {
  const std::string target = path("no_such_dir/gmatrix.txt");
  try {
    OutputFile out(target);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
  }
}

// Writes 1 MiB under a 64 KiB file-size limit (as a full disk would refuse it) and exits 3 when
// that gives an Io error naming the file with nothing left under the final name.
[[noreturn]] void write_past_size_limit(const std::string& target) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1 << 16, 1 << 16};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  try {
    OutputFile out(target);
    out.write(std::string(1 << 20, 'x'));
    out.commit();
  } catch (const Error& e) {
    const bool names_file = std::string(e.what()).find(target) != std::string::npos;
    std::_Exit(e.kind() == ErrorKind::Io && names_file && !fs::exists(target) ? 3 : 4);
  }
  std::_Exit(5);
}

// Run in a child process so the limit does not touch the rest of the tests.
TEST_F(OutputFileTest, FailedWriteIsIoErrorNamingTheFile) {
  EXPECT_EXIT(write_past_size_limit(path("big.txt")), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace gm
