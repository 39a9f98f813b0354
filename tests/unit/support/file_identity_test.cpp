// Two names are one file when writing either would replace the other: by "./", "..", a symbolic
// link (also one that points to a file not there yet), a hard link or an absolute name; devices
// never clash. And why a file cannot be made under a name.

#include "support/file_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "../scratch_dir.hpp"

namespace gm {
namespace {

namespace fs = std::filesystem;

// Runs the test inside the scratch directory, so that relative names resolve there.
class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(scratch_.dir());
    scratch_.write("x.txt", "x\n");
    scratch_.write("y.txt", "y\n");
    fs::create_directory("dir");
    fs::create_symlink("x.txt", "link");
    fs::create_symlink("new.txt", "dangling");
    fs::create_directory_symlink("dir", "dirlink");
    fs::create_hard_link("x.txt", "hard");
  }
  void TearDown() override { fs::current_path(old_); }
  static bool same(const std::string& a, const std::string& b) {
    return same_file(identify_file(a), identify_file(b));
  }

  testing_support::ScratchDir scratch_{"gm_file_identity"};
  fs::path old_;
};

TEST_F(FileIdentityTest, NamesOfOneFile) {
  const std::string absolute = scratch_.path("x.txt");
  for (const std::string other :
       {"x.txt", "./x.txt", "dir/../x.txt", "link", "hard", absolute.c_str()}) {
    EXPECT_TRUE(same("x.txt", other)) << other;
  }
  // Files not there yet: the same place, however named; a dangling link is where it points.
  EXPECT_TRUE(same("new.txt", "./dir/../new.txt"));
  EXPECT_TRUE(same("dangling", "new.txt"));
  EXPECT_TRUE(same("dirlink/g.txt", "dir/g.txt"));
  EXPECT_EQ(identify_file("dangling").resolved, fs::canonical(scratch_.dir()) / "new.txt");
}

TEST_F(FileIdentityTest, NamesOfDifferentFiles) {
  EXPECT_FALSE(same("x.txt", "y.txt"));
  EXPECT_FALSE(same("x.txt", "dir/x.txt"));
  EXPECT_FALSE(same("new.txt", "other.txt"));
  // A device is written through, not replaced; an empty name is no file.
  EXPECT_FALSE(same("/dev/null", "/dev/null"));
  EXPECT_FALSE(same("", ""));
}

TEST_F(FileIdentityTest, WhyAFileCannotBeMade) {
  struct Case {
    const char* name;
    int err;  // 0: can be written
  };
  for (const Case c : {Case{"x.txt", 0}, Case{"new.txt", 0}, Case{"dir/new.txt", 0},
                       Case{"dangling", 0}, Case{"/dev/null", 0}, Case{"nodir/g.txt", ENOENT},
                       Case{"nodir/deeper/g.txt", ENOENT}, Case{"x.txt/g.txt", ENOTDIR},
                       Case{"dir", EISDIR}, Case{"dirlink", EISDIR}, Case{"", ENOENT}}) {
    const std::optional<WriteFault> fault = write_fault(identify_file(c.name));
    EXPECT_EQ(fault ? fault->err : 0, c.err) << c.name;
  }
  const std::optional<WriteFault> missing = write_fault(identify_file("nodir/g.txt"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->place, "the directory " + (fs::canonical(scratch_.dir()) / "nodir").string());
  // Permission bits stop all but root (access() reports a read-only file system, EROFS, to
  // root as well, but no such file system can be had here).
  if (::geteuid() != 0) {
    fs::create_directory("locked");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::optional<WriteFault> locked = write_fault(identify_file("locked/g.txt"));
    fs::permissions("locked", fs::perms::owner_all);
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->err, EACCES);
  }
}

}  // namespace
}  // namespace gm
