// Whole runs whose writes are refused: an output file that is a link to /dev/full (every write
// fails with ENOSPC) and a file-size limit (writes past it fail with EFBIG), for every writer, in
// one process and in a part of a split run. Each run ends by itself with status 1, a message naming
// the file and the system's reason, and no temporary file; a run that hangs is killed and fails.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 120;         // a run that takes longer has hung
constexpr long kLogBytes = 64 << 10;  // more than a log takes: the file-size limit holds for it too

// Every output of the data set: a G of 400 animals (several blocks of every matrix file), A of
// the whole pedigree and the single-step matrices; numbers switch the outputs on.
const std::string kFileKeywords = "$GCTAFILE\ngrm\n$ASREMLFILE\nasr\n$LOGDETFILE\nlogdet.txt\n";
const std::string kAllOutputs =
    "$OUT_GMATRIX\n1\n$OUT_IGMATRIX\n1\n$CAL_DET\n1\n$OUT_G_NXN\n1\n$OUT_IG_NXN\n1\n$OUT_M\n1\n"
    "$OUT_AMATRIX\n1\n$OUT_AMATRIX11\n1\n$OUT_A22I\n1\n$OUT_GIMA22I\n1\n";
const std::string kNoOutputs = "$OUT_GMATRIX\n0\n$OUT_IGMATRIX\n0\n$CAL_DET\n0\n";

void prepare(const Workdir& dir, const std::string& files, const std::string& numbers) {
  dir.simulate("--animals 400 --markers 200 --generations 3 --missing 0.03 --seed 5");
  std::string par = dir.read("par.dat");
  par.replace(par.find("%PARSTART"), 9, files + "%PARSTART");
  dir.write("par.dat", par + numbers);
}

void expect_stopped_at(const RunResult& r, const Workdir& dir, const std::string& file, int err) {
  ASSERT_NE(r.exit_code, 137) << "killed after " << kSeconds << " s: the run hung\n" << r.log;
  EXPECT_EQ(r.exit_code, 1) << r.log << r.err;
  const std::string message = "cannot write output file " + file + ": " + std::strerror(err);
  EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
  EXPECT_NE(r.log.find(message), std::string::npos) << message << "\n" << r.log;
  EXPECT_EQ(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

// Each output file of a whole run, by the keyword that asks for it.
struct FullCase {
  std::string name;
  std::string file;
};

const FullCase kWholeRunFiles[] = {
    {"GMATRIXFILE", "gmatrix.txt"},
    {"IGMATRIXFILE", "ginverse.txt"},
    {"G_NXNFILE", "gmatrix_nxn.txt"},
    {"IG_NXNFILE", "ginverse_nxn.txt"},
    {"M_FILE", "mmatrix.txt"},
    {"AMATRIXFILE", "amatrix.txt"},
    {"AMATRIXFILE11", "amatrix11.txt"},
    {"GCTAFILE bin", "grm.grm.bin"},
    {"GCTAFILE N bin", "grm.grm.N.bin"},
    {"GCTAFILE id", "grm.grm.id"},
    {"ASREMLFILE grm", "asr.grm"},
    {"ASREMLFILE order", "asr.order"},
    {"ASREMLFILE giv", "asr.giv"},
    {"A22IFILE", "a22inverse.txt"},
    {"A22IFILE bin", "grm.a22i.grm.bin"},
    {"A22IFILE id", "grm.a22i.grm.id"},
    {"A22IFILE giv", "asr.a22i.giv"},
    {"GIMA22IFILE", "gima22inverse.txt"},
    {"GIMA22IFILE bin", "grm.gima22i.grm.bin"},
    {"GIMA22IFILE id", "grm.gima22i.grm.id"},
    {"GIMA22IFILE giv", "asr.gima22i.giv"},
    {"LOGDETFILE", "logdet.txt"},
};

// The table names every file the run writes.
TEST(WriteFailure, TableCoversEveryOutputOfTheRun) {
  Workdir dir;
  prepare(dir, kFileKeywords, kAllOutputs);
  const std::vector<std::string> before = dir.files();
  const std::set<std::string> inputs(before.begin(), before.end());
  const RunResult r = dir.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  std::set<std::string> written;
  for (const std::string& f : dir.files()) {
    if (!inputs.contains(f)) written.insert(f);
  }
  std::set<std::string> listed;
  for (const FullCase& c : kWholeRunFiles) listed.insert(c.file);
  EXPECT_EQ(written, listed);
}

class FullDevice : public ::testing::TestWithParam<FullCase> {};

// The file is a link to /dev/full, written straight through; the files before it are written.
TEST_P(FullDevice, StopsTheWholeRun) {
  Workdir dir;
  prepare(dir, kFileKeywords, kAllOutputs);
  fs::create_symlink("/dev/full", dir.path() + "/" + GetParam().file);
  const RunResult r = dir.run_file_limited(-1, "", kSeconds);
  expect_stopped_at(r, dir, GetParam().file, ENOSPC);
}

INSTANTIATE_TEST_SUITE_P(Files, FullDevice, ::testing::ValuesIn(kWholeRunFiles),
                         testing_support::NameBy<&FullCase::name>());

// A run asking for one kind of file, of which the first one written outgrows the limit.
struct LimitCase {
  std::string name;
  std::string files;    // file keywords
  std::string numbers;  // numeric keywords after those that switch every output off
  std::string part;     // "--part i/k", or empty for the whole run
  std::string failing;  // the file that outgrows the limit
};

const LimitCase kLimitCases[] = {
    {"G", "", "$OUT_GMATRIX\n1\n", "", "gmatrix.txt"},
    {"G inverse", "", "$OUT_IGMATRIX\n1\n", "", "ginverse.txt"},
    {"G n x n", "", "$OUT_G_NXN\n1\n", "", "gmatrix_nxn.txt"},
    {"G inverse n x n", "", "$OUT_IG_NXN\n1\n", "", "ginverse_nxn.txt"},
    {"M", "", "$OUT_M\n1\n", "", "mmatrix.txt"},
    {"A", "", "$OUT_AMATRIX\n1\n", "", "amatrix.txt"},
    {"A11", "", "$OUT_AMATRIX11\n1\n", "", "amatrix11.txt"},
    {"binary", "$GCTAFILE\ngrm\n", "", "", "grm.grm.bin"},
    {"positional", "$ASREMLFILE\nasr\n", "", "", "asr.grm"},
    {"A22 inverse", "", "$OUT_A22I\n1\n", "", "a22inverse.txt"},
    {"GimA22i", "", "$OUT_GIMA22I\n1\n", "", "gima22inverse.txt"},
    // The second part holds the longer rows of the lower triangle.
    {"part G", "", "$OUT_GMATRIX\n1\n", "--part 2/2", "gmatrix.txt.part_2_2"},
    {"part binary", "$GCTAFILE\ngrm\n", "", "--part 2/2", "grm.grm.bin.part_2_2"},
    {"part positional", "$ASREMLFILE\nasr\n", "", "--part 2/2", "asr.grm.part_2_2"},
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// The limit is half the file's size in a run without one, so that the file is refused partway
// through, after its first blocks were written: its temporary file is removed, and nothing is
// left under the final name.
TEST_P(FileSizeLimit, StopsTheRunPartwayThroughTheFile) {
  const LimitCase& c = GetParam();
  Workdir unlimited, dir;
  prepare(unlimited, c.files, kNoOutputs + c.numbers);
  ASSERT_EQ(unlimited.run(c.part).exit_code, 0);
  const auto bytes = static_cast<long>(fs::file_size(unlimited.path() + "/" + c.failing));
  ASSERT_GT(bytes / 2, kLogBytes);
  prepare(dir, c.files, kNoOutputs + c.numbers);
  const RunResult r = dir.run_file_limited(bytes / 2, c.part, kSeconds);
  expect_stopped_at(r, dir, c.failing, EFBIG);
  EXPECT_FALSE(dir.exists(c.failing));
}

INSTANTIATE_TEST_SUITE_P(Files, FileSizeLimit, ::testing::ValuesIn(kLimitCases),
                         testing_support::NameBy<&LimitCase::name>());

// Every file of a part, a link to /dev/full.
class FullDeviceInAPart : public ::testing::TestWithParam<std::string> {};

TEST_P(FullDeviceInAPart, StopsThePart) {
  Workdir dir;
  prepare(dir, "$GCTAFILE\ngrm\n$ASREMLFILE\nasr\n", "$OUT_IGMATRIX\n0\n$CAL_DET\n0\n");
  const std::string file = GetParam() + ".part_3_2";
  fs::create_symlink("/dev/full", dir.path() + "/" + file);
  const RunResult r = dir.run_file_limited(-1, "--part 2/3", kSeconds);
  expect_stopped_at(r, dir, file, ENOSPC);
}

INSTANTIATE_TEST_SUITE_P(Files, FullDeviceInAPart,
                         ::testing::Values("gmatrix.txt", "grm.grm.bin", "grm.grm.N.bin",
                                           "grm.grm.id", "asr.grm", "asr.order"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return testing_support::case_name(info.index, info.param);
                         });

}  // namespace
}  // namespace gm::e2e
