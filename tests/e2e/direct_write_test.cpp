// "$DIRECT_WRITE" 1 writes the output files past the page cache: the same files byte for byte as a
// run without it, in the whole run and in a part (whose fingerprint leaves the setting out, so that
// parts written either way join), and the same log but for the setting's echo line and the timing
// values. The G files span several of the 4 MiB blocks of the direct writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

const char kEchoLine[] = " Output files written past the page cache";

// The log without the line of the setting's echo.
std::string without_echo_line(const std::string& log) {
  std::string rest = log;
  const std::size_t at = rest.find(kEchoLine);
  if (at != std::string::npos) rest.erase(at, rest.find('\n', at) + 1 - at);
  return rest;
}

struct DirectCase {
  std::string name;
  std::string simulate;  // extra options of the simulator
  std::string args;      // command-line arguments of both runs
};

class DirectWrite : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectWrite, GivesTheFilesAndLogOfARunThroughThePageCache) {
  Workdir cached, direct;
  for (const Workdir* dir : {&cached, &direct}) {
    dir->simulate(
        "--animals 1100 --markers 400 --missing 0.02 --seed 4 --set OUT_IGMATRIX=0 "
        "--set CAL_DET=0 " +
        GetParam().simulate);
    dir->write("par.dat", "$GCTAFILE\ngrm\n" + dir->read("par.dat"));
  }
  direct.write("par.dat", direct.read("par.dat") + "$DIRECT_WRITE\n1\n");
  const RunResult a = cached.run(GetParam().args);
  const RunResult b = direct.run(GetParam().args);
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  EXPECT_EQ(a.log.find(kEchoLine), std::string::npos);
  EXPECT_NE(b.log.find(kEchoLine), std::string::npos);
  EXPECT_EQ(mask_timings(a.log), without_echo_line(mask_timings(b.log)));
  const std::vector<std::string> files = cached.files();
  ASSERT_EQ(files, direct.files());
  bool spans_blocks = false;
  for (const std::string& f : files) {
    if (f == "par.dat") continue;
    const std::string text = cached.read(f);
    spans_blocks = spans_blocks || text.size() > (std::size_t{2} << 22);
    EXPECT_TRUE(text == direct.read(f)) << f << " differs";
  }
  EXPECT_TRUE(spans_blocks);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DirectWrite,
                         ::testing::Values(DirectCase{"WholeRun", "--set OUT_G_NXN=1", ""},
                                           DirectCase{"Part", "", "--part 2/2"}),
                         [](const ::testing::TestParamInfo<DirectCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace gm::e2e
