#include "support/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "../scratch_dir.hpp"
#include "support/error.hpp"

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

// Writes 9 MiB under a 64 KiB file-size limit (as a full disk would refuse it) and exits 3 when
// that gives an Io error naming the file with nothing left under the final name.
[[noreturn]] void write_past_size_limit(const std::string& target, WriteMode mode) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1 << 16, 1 << 16};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  set_write_mode(mode);
  try {
    OutputFile out(target);
    out.write(std::string(9 << 20, 'x'));
    out.commit();
  } catch (const Error& e) {
    const bool names_file = std::string(e.what()).find(target) != std::string::npos;
    std::_Exit(e.kind() == ErrorKind::Io && names_file && !fs::exists(target) ? 3 : 4);
  }
  std::_Exit(5);
}

// Run in a child process so the limit does not touch the rest of the tests.
TEST_F(OutputFileTest, FailedWriteIsIoErrorNamingTheFile) {
  for (const WriteMode mode : {WriteMode::Cached, WriteMode::Direct}) {
    EXPECT_EXIT(write_past_size_limit(path("big.txt"), mode), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(entries(), 0u);
  }
}

// Names that are not regular files: what is written where, and what the name is afterwards.
struct NameCase {
  const char* name;
  // Prepares the scratch directory and returns the output name to write.
  std::string (*prepare)(const fs::path& dir);
  const char* written;  // the file, relative to dir, that must hold the text afterwards
  fs::file_type type;   // what the output name must still be
};

std::string link_to_existing(const fs::path& dir) {
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub/g.txt") << "old\n";
  fs::create_symlink("sub/g.txt", dir / "g.link");  // relative: taken from the link's directory
  return (dir / "g.link").string();
}
std::string dangling_link(const fs::path& dir) {
  fs::create_symlink("new.txt", dir / "g.link");
  return (dir / "g.link").string();
}
std::string chain_of_links(const fs::path& dir) {
  std::ofstream(dir / "end.txt") << "old\n";
  fs::create_symlink(dir / "end.txt", dir / "middle.link");  // absolute
  fs::create_symlink("middle.link", dir / "g.link");
  return (dir / "g.link").string();
}
std::string fifo(const fs::path& dir) {
  const fs::path p = dir / "g.fifo";
  ::mkfifo(p.c_str(), 0600);
  return p.string();
}

class OutputName : public OutputFileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OutputName, WritesThroughOrToTheLinkTarget) {
  const NameCase& c = GetParam();
  const std::string name = c.prepare(scratch_.dir());
  std::string through_fifo;
  std::thread reader;
  if (c.type == fs::file_type::fifo) {
    reader = std::thread([&] { through_fifo = read(name); });
  }
  {
    OutputFile out(name);
    out.write("new\n");
    out.commit();
  }
  if (reader.joinable()) reader.join();
  EXPECT_EQ(fs::symlink_status(name).type(), c.type);
  EXPECT_EQ(c.type == fs::file_type::fifo ? through_fifo : read(path(c.written)), "new\n");
  for (const auto& e : fs::recursive_directory_iterator(scratch_.dir())) {
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputName,
    ::testing::Values(NameCase{"link_to_existing_file", link_to_existing, "sub/g.txt",
                               fs::file_type::symlink},
                      NameCase{"dangling_link", dangling_link, "new.txt", fs::file_type::symlink},
                      NameCase{"chain_of_links", chain_of_links, "end.txt", fs::file_type::symlink},
                      NameCase{"fifo", fifo, "", fs::file_type::fifo}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets the umask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The names in the scratch directory that start with prefix.
std::vector<std::string> names_starting(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// Under a umask that takes every bit but the owner's, the replaced file's bits are kept, and the
// temporary file never has a bit the replaced file lacks.
TEST_F(OutputFileTest, ReplacedFileKeepsItsMode) {
  const ScopedUmask mask(077);
  const std::string target = path("g.txt");
  for (const fs::perms mode : {fs::perms(0640), fs::perms(0755), fs::perms(0444)}) {
    std::ofstream(target) << "old\n";
    fs::permissions(target, mode);
    OutputFile out(target);
    out.write("new\n");
    const std::vector<std::string> temps = names_starting(scratch_.dir(), "g.txt.tmp");
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(fs::status(path(temps[0])).permissions() & ~mode, fs::perms::none);
    out.commit();
    EXPECT_EQ(fs::status(target).permissions(), mode);
    EXPECT_EQ(read(target), "new\n");
  }
}

// A new file has the mode the umask gives a plain new file (0666 without the umask's bits), not
// the 0600 of a private temporary file.
TEST_F(OutputFileTest, NewFileHasTheModeOfTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    const std::string target = path("new" + std::to_string(mask) + ".txt");
    OutputFile out(target);
    out.write("new\n");
    out.commit();
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0666 & ~mask));
  }
}

// The temporary file's name cannot be known beforehand: a symbolic link planted under the name of
// the process id (or any other name) is not followed, and two files open at once for one target
// have names of their own.
TEST_F(OutputFileTest, PlantedLinkIsNotFollowedAndTheNameIsNotPredictable) {
  const std::string target = path("g.txt");
  const std::string victim = scratch_.write("victim.txt", "precious\n");
  const std::string planted = target + ".tmp" + std::to_string(::getpid());
  fs::create_symlink(victim, planted);
  {
    OutputFile first(target);
    OutputFile second(target);
    first.write("first\n");
    second.write("second\n");
    std::vector<std::string> temps = names_starting(scratch_.dir(), "g.txt.tmp");
    ASSERT_EQ(temps.size(), 3u);
    temps.erase(std::find(temps.begin(), temps.end(), fs::path(planted).filename().string()));
    EXPECT_NE(temps[0], temps[1]);
    for (const std::string& t : temps) {
      EXPECT_EQ(t.size(), std::string("g.txt.tmp").size() + 12) << t;
      EXPECT_EQ(fs::symlink_status(path(t)).type(), fs::file_type::regular) << t;
    }
    first.commit();
  }
  EXPECT_EQ(read(target), "first\n");
  EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
  EXPECT_EQ(read(victim), "precious\n");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(names_starting(scratch_.dir(), "g.txt.tmp").size(), 1u);  // the planted link alone
}

TEST_F(OutputFileTest, DeviceIsWrittenThroughAndAFullOneIsAnError) {
  {
    OutputFile out("/dev/null");
    out.write(std::string(5 << 20, 'x'));
    out.commit();
  }
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  if (fs::status("/dev/full").type() != fs::file_type::character) GTEST_SKIP() << "no /dev/full";
  try {
    OutputFile out("/dev/full");
    out.write("x\n");
    out.commit();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
  }
  EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
}

// Whether a file in dir can be opened for direct writes (tmpfs, for one, may refuse them).
bool takes_direct_writes(const fs::path& dir) {
  const fs::path probe = dir / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0600);
  if (fd >= 0) ::close(fd);
  fs::remove(probe);
  return fd >= 0;
}

// The status flags of the descriptor this process holds on a file whose name starts with prefix.
int flags_of_open_file(const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (ec || target.rfind(prefix, 0) != 0) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key, value;
    while (info >> key >> value) {
      if (key == "flags:") return static_cast<int>(std::stol(value, nullptr, 8));
    }
  }
  return -1;
}

// Written past the page cache, the file holds the same bytes and hash as written through it, for
// lengths around the 4 MiB blocks of the direct writes, given in pieces of both kinds (appended
// to the buffer and written at once); where the file system takes direct writes, the temporary
// file is open for them while the blocks are written.
TEST_F(OutputFileTest, DirectWritesGiveTheSameBytes) {
  constexpr std::size_t kBlock = std::size_t{1} << 22;
  const bool direct_here = takes_direct_writes(scratch_.dir());
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{100}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 12345}) {
    SCOPED_TRACE(size);
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i * 7919 % 26);
    std::string hashes[2];
    for (const WriteMode mode : {WriteMode::Cached, WriteMode::Direct}) {
      set_write_mode(mode);
      const std::string target = path(mode == WriteMode::Direct ? "direct.txt" : "cached.txt");
      OutputFile out(target);
      // Pieces of 1.5 MiB, alternately through the buffer and at once.
      std::size_t at = 0;
      for (bool now = false; at < size; now = !now) {
        const std::string_view piece = std::string_view(text).substr(at, 3 * (kBlock / 8));
        if (now) {
          out.write_now(piece);
        } else {
          out.write(piece);
        }
        at += piece.size();
      }
      if (mode == WriteMode::Direct && direct_here && size >= kBlock) {
        EXPECT_NE(flags_of_open_file(target + ".tmp") & O_DIRECT, 0);
      }
      out.commit();
      EXPECT_TRUE(read(target) == text);
      hashes[mode == WriteMode::Direct] = out.content_hash();
    }
    set_write_mode(WriteMode::Cached);
    EXPECT_EQ(hashes[1], hashes[0]);
  }
}

TEST_F(OutputFileTest, LoopOfLinksIsIoError) {
  fs::create_symlink("b.link", path("a.link"));
  fs::create_symlink("a.link", path("b.link"));
  EXPECT_THROW(OutputFile out(path("a.link")), Error);
  EXPECT_EQ(entries(), 2u);
}

}  // namespace
}  // namespace gm
