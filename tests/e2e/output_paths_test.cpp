// Output names that would destroy an input, two outputs that are one file, an output that cannot
// be made where it is named and a thread count beyond the bound all stop the run before any input
// is read: exit status 1, the message on the log and on standard error, every file of the
// directory as it was and no file added.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

namespace fs = std::filesystem;

struct PathCase {
  const char* name;
  const char* files;      // file keyword lines before those of the fixture
  const char* numbers;    // numeric keyword lines
  const char* message;    // in the message
  const char* detail;     // in the message too ("" for none)
  const char* args = "";  // command-line options
};

// The small fixture, a fake PLINK triple (never read: the check comes first), a frequency file
// named like a positional order file, a link to the marker file and a subdirectory.
void prepare(const Workdir& dir) {
  dir.copy_fixture("e2e/small");
  dir.write("marker.bed", std::string("\x6c\x1b\x01\xff", 4));
  dir.write("marker.bim", "1 x1 0 1 A G\n");
  dir.write("marker.fam", "F A1 0 0 0 -9\n");
  dir.write("freq.order", "x1 0.3\n");
  fs::create_symlink("marker.dat", dir.path() + "/lnk");
  fs::create_directory(dir.path() + "/sub");
}

// Every regular file of the directory with its content.
std::map<std::string, std::string> snapshot(const Workdir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& f : dir.files()) {
    if (fs::is_regular_file(dir.path() + "/" + f)) files[f] = dir.read(f);
  }
  return files;
}

void expect_refused(const Workdir& dir, const PathCase& c) {
  // The case's file keywords after the fixture's, so that they take the place of its own.
  std::string par = read_file(test_data("e2e/small/par.dat"));
  par.insert(par.find("%PARSTART"), c.files);
  dir.write("par.dat", par + c.numbers);
  const std::map<std::string, std::string> before = snapshot(dir);
  const std::vector<std::string> names = dir.files();
  const RunResult r = dir.run(c.args);
  EXPECT_EQ(r.exit_code, 1) << r.log;
  for (const char* part : {c.message, c.detail}) {
    EXPECT_NE(r.log.find(part), std::string::npos) << r.log;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  }
  EXPECT_NE(r.err.find("gmatrix: error: par.dat: "), std::string::npos) << r.err;
  // Nothing read: no phase reported its time.
  EXPECT_EQ(r.log.find("Time used"), std::string::npos) << r.log;
  EXPECT_EQ(dir.files(), names);
  EXPECT_TRUE(snapshot(dir) == before) << "a file of the directory changed";
}

class OutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPath, IsRefusedBeforeAnyInputIsRead) {
  Workdir dir;
  prepare(dir);
  expect_refused(dir, GetParam());
}

constexpr const char* kOverwritesInput = " are the same file: the output would overwrite the input";
constexpr const char* kOverwritesOutput =
    " are the same file: one output would overwrite the other";
constexpr const char* kCannotWrite = "; name a file in a directory that can be written";

INSTANTIATE_TEST_SUITE_P(
    Refused, OutputPath,
    ::testing::Values(
        PathCase{"GIsTheMarkerFile", "$GMATRIXFILE\nmarker.dat\n", "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" marker.dat and \"$MARKERFILE\" marker.dat", kOverwritesInput},
        PathCase{"GIsTheMarkerFileByDotSlash", "$GMATRIXFILE\n'./marker.dat'\n",
                 "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" ./marker.dat and \"$MARKERFILE\" marker.dat", kOverwritesInput},
        PathCase{"InverseIsTheMarkerFileByLink", "$IGMATRIXFILE\nlnk\n", "$OUT_IGMATRIX\n1\n",
                 "\"$IGMATRIXFILE\" lnk and \"$MARKERFILE\" marker.dat", kOverwritesInput},
        PathCase{"GIsTheBed", "$MARKERFILE\nmarker.bed\n$GMATRIXFILE\nmarker.bed\n",
                 "$DATATYPE\n4\n$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" marker.bed and \"$MARKERFILE\" marker.bed", kOverwritesInput},
        PathCase{"SquareGIsTheFamBesideTheBed", "$MARKERFILE\nmarker.bed\n$G_NXNFILE\nmarker.fam\n",
                 "$DATATYPE\n4\n$OUT_G_NXN\n1\n",
                 "\"$G_NXNFILE\" marker.fam and the .fam of \"$MARKERFILE\" marker.fam",
                 kOverwritesInput},
        PathCase{"A11IsThePedigree", "$PEDIGREEFILE\npedigree.dat\n$AMATRIXFILE11\npedigree.dat\n",
                 "$OUT_AMATRIX11\n1\n",
                 "\"$AMATRIXFILE11\" pedigree.dat and \"$PEDIGREEFILE\" pedigree.dat",
                 kOverwritesInput},
        PathCase{"AInverseIsThePedigree",
                 "$PEDIGREEFILE\npedigree.dat\n$AINVERSEFILE\npedigree.dat\n", "$OUT_AINVERSE\n1\n",
                 "\"$AINVERSEFILE\" pedigree.dat and \"$PEDIGREEFILE\" pedigree.dat",
                 kOverwritesInput},
        PathCase{"PartAInverseIsTheMapFile", "$MAPFILE\nainv.part_2_1\n$AINVERSEFILE\nainv\n",
                 "$OUT_GMATRIX\n1\n$OUT_AINVERSE\n1\n",
                 "\"$AINVERSEFILE\" ainv (its file ainv.part_2_1) and \"$MAPFILE\" ainv.part_2_1",
                 kOverwritesInput, "--part 1/2"},
        PathCase{"GIsTheParameterFile", "$GMATRIXFILE\npar.dat\n", "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" par.dat and the parameter file par.dat", kOverwritesInput},
        PathCase{"PositionalOrderFileIsTheFrequencyFile",
                 "$MAPBASEFILE\nfreq.order\n$ASREMLFILE\nfreq\n", "$FREQMETHOD\n11\n",
                 "\"$ASREMLFILE\" freq (its file freq.order) and \"$MAPBASEFILE\" freq.order",
                 kOverwritesInput},
        PathCase{"GAndInverseInOneFile", "$GMATRIXFILE\nout.txt\n$IGMATRIXFILE\nout.txt\n",
                 "$OUT_GMATRIX\n1\n$OUT_IGMATRIX\n1\n",
                 "\"$GMATRIXFILE\" out.txt and \"$IGMATRIXFILE\" out.txt", kOverwritesOutput},
        PathCase{"GIsAFileOfTheBinaryPrefix", "$GMATRIXFILE\nx.grm.id\n$GCTAFILE\nx\n",
                 "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" x.grm.id and \"$GCTAFILE\" x (its file x.grm.id)",
                 kOverwritesOutput},
        PathCase{"MIsTheDefaultNameOfTheInverse", "$M_FILE\n'igmatrix file not availbale'\n",
                 "$OUT_M\n1\n$OUT_IGMATRIX\n1\n",
                 "\"$M_FILE\" igmatrix file not availbale and \"$IGMATRIXFILE\" igmatrix file not "
                 "availbale",
                 kOverwritesOutput},
        PathCase{
            "MissingDirectory", "$GMATRIXFILE\n'nodir/g.txt'\n", "$OUT_GMATRIX\n1\n",
            "\"$GMATRIXFILE\" nodir/g.txt cannot be written: the directory /",
            "/nodir: No such file or directory; name a file in a directory that can be written"},
        PathCase{"DirectoryIsARegularFile", "$IG_NXNFILE\n'map.dat/ig.txt'\n", "$OUT_IG_NXN\n1\n",
                 "\"$IG_NXNFILE\" map.dat/ig.txt cannot be written: the directory /",
                 "/map.dat: Not a directory"},
        PathCase{"OutputIsADirectory", "$LOGDETFILE\nsub\n", "",
                 "\"$LOGDETFILE\" sub cannot be written: /", "/sub: Is a directory"},
        PathCase{"UnquotedNameWithASlash", "$GMATRIXFILE\n/dev/null\n", "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" names no file (the name is empty); a name with a slash must be "
                 "quoted",
                 ""},
        PathCase{
            "ThreadsFarBeyondTheBound", "", "$THREADS\n100000\n",
            "\"$THREADS\" is 100000; accepted values: 0 (every core) or the number of threads, "
            "1 to 1024",
            ""},
        PathCase{"ThreadsJustBeyondTheBound", "", "$THREADS\n1025\n", "\"$THREADS\" is 1025", ""},
        PathCase{"PartFilesOfGAndTheBinaryPrefix", "$GMATRIXFILE\nx.grm.id\n$GCTAFILE\nx\n",
                 "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" x.grm.id (its file x.grm.id.part_2_1) and \"$GCTAFILE\" x (its "
                 "file x.grm.id.part_2_1)",
                 kOverwritesOutput, "--part 1/2"},
        PathCase{"PartSidecarIsTheMapFile", "$MAPFILE\ng.part_2_1.sum\n$GMATRIXFILE\ng\n",
                 "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" g (its file g.part_2_1.sum) and \"$MAPFILE\" g.part_2_1.sum",
                 kOverwritesInput, "--part 1/2"},
        // The merge of the parts writes the files under the names without the part suffix.
        PathCase{"PartJoinedGIsTheMarkerFile", "$GMATRIXFILE\nmarker.dat\n", "$OUT_GMATRIX\n1\n",
                 "\"$GMATRIXFILE\" marker.dat (its file marker.dat, joined from the parts by "
                 "gmatrix-merge-parts) and \"$MARKERFILE\" marker.dat",
                 kOverwritesInput, "--part 2/2"},
        PathCase{"PartJoinedPositionalOrderFileIsTheFrequencyFile",
                 "$MAPBASEFILE\nfreq.order\n$ASREMLFILE\nfreq\n",
                 "$FREQMETHOD\n11\n$OUT_GMATRIX\n1\n",
                 "\"$ASREMLFILE\" freq (its file freq.order, joined from the parts by "
                 "gmatrix-merge-parts) and \"$MAPBASEFILE\" freq.order",
                 kOverwritesInput, "--part 1/2"},
        PathCase{"PartInMissingDirectory", "$GCTAFILE\n'nodir/x'\n", "",
                 "\"$GCTAFILE\" nodir/x (its file nodir/x.grm.bin.part_2_2) cannot be written",
                 "/nodir: No such file or directory", "--part 2/2"}),
    testing_support::NameBy<&PathCase::name>());

// A device is written straight through, never replaced: two outputs may both name /dev/null, as
// they always could, and the run writes its other files.
TEST(OutputPath, TwoOutputsToTheNullDeviceRun) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat",
            "$GMATRIXFILE\n'/dev/null'\n$G_NXNFILE\n'/dev/null'\n$IGMATRIXFILE\n"
            "ginverse.txt\n" +
                read_file(test_data("e2e/small/par.dat")) +
                "$OUT_GMATRIX\n1\n$OUT_G_NXN\n1\n$OUT_IGMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(dir.exists("ginverse.txt"));
}

// An output through a link into another directory is written there, and is no clash.
TEST(OutputPath, LinkToAnotherDirectoryRuns) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  fs::create_directory(dir.path() + "/results");
  fs::create_directory_symlink("results", dir.path() + "/out");
  dir.write("par.dat", "$GMATRIXFILE\n'out/g.txt'\n" + read_file(test_data("e2e/small/par.dat")) +
                           "$OUT_GMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(dir.exists("results/g.txt"));
}

}  // namespace
}  // namespace gm::e2e
