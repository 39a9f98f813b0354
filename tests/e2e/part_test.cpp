// A run split into parts (--part i/k): the part files, concatenated in order, are the files of the
// whole run; each part's log states its rows and the records of each file; what a part cannot do
// alone is refused before any input is read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sys/wait.h>
#include <sstream>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

constexpr int kAnimals = 23;  // a multiple of none of the part counts but 1 and itself

// A simulated data set (genotype classes with missing genotypes, a pedigree) whose parameter file
// asks for the triangular G file only, plus the lines of extra: numeric keywords and, before
// "%PARSTART", file keywords.
void prepare(const Workdir& dir, const std::string& files, const std::string& numbers) {
  dir.simulate("--animals " + std::to_string(kAnimals) +
               " --markers 200 --generations 3 --missing 0.03 --seed 5 --set OUT_IGMATRIX=0 --set CAL_DET=0");
  std::string par = dir.read("par.dat");
  par.replace(par.find("%PARSTART"), 9, files + "%PARSTART");
  dir.write("par.dat", par + numbers);
}

std::string part_name(const std::string& file, int k, int i) {
  return file + ".part_" + std::to_string(k) + "_" + std::to_string(i);
}

// Each number of both texts within a relative 1e-12 (the other tokens equal).
void expect_close(const std::string& got, const std::string& want, const std::string& what) {
  const std::vector<std::string> a = tokens(got), b = tokens(want);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t t = 0; t < a.size(); ++t) {
    if (a[t] == b[t]) continue;
    const double x = std::strtod(a[t].c_str(), nullptr), y = std::strtod(b[t].c_str(), nullptr);
    ASSERT_NEAR(x, y, 1e-12 * std::max(1.0, std::fabs(y))) << what << " token " << t;
  }
}

struct SplitCase {
  std::string name;
  std::string files;    // file keywords
  std::string numbers;  // numeric keywords
  std::vector<std::string> outputs;
  bool exact = true;  // byte for byte; else every value within rounding
};

class SplitRun : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRun, PartsConcatenateIntoTheFilesOfTheWholeRun) {
  const SplitCase& c = GetParam();
  Workdir whole;
  prepare(whole, c.files, c.numbers);
  const RunResult one = whole.run();
  ASSERT_EQ(one.exit_code, 0) << one.log;
  for (const int k : {1, 2, 3, 7, kAnimals}) {
    Workdir dir;
    prepare(dir, c.files, c.numbers);
    std::map<std::string, std::string> joined;
    int next_row = 1;
    for (int i = 1; i <= k; ++i) {
      const std::string part = std::to_string(i) + "/" + std::to_string(k);
      const RunResult r = dir.run("--part " + part);
      ASSERT_EQ(r.exit_code, 0) << part << "\n" << r.log;
      // The part's rows follow the previous part's.
      std::smatch m;
      const std::regex rows("Part " + std::to_string(i) + " of " + std::to_string(k) +
                            ": rows (\\d+) to (\\d+) of " + std::to_string(kAnimals));
      ASSERT_TRUE(std::regex_search(r.log, m, rows)) << r.log;
      EXPECT_EQ(std::stoi(m[1]), next_row) << part;
      EXPECT_GE(std::stoi(m[2]), std::stoi(m[1])) << part;
      next_row = std::stoi(m[2]) + 1;
      for (const std::string& f : c.outputs) {
        const std::string name = part_name(f, k, i);
        ASSERT_TRUE(dir.exists(name)) << name;
        EXPECT_FALSE(dir.exists(f)) << f;
        const std::string text = dir.read(name);
        joined[f] += text;
        // The log's record count: lines of text, values of a binary file.
        const bool binary = f.ends_with(".bin");
        const std::size_t records =
            binary ? text.size() / 4 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_NE(r.log.find("Part file " + name + ": " + std::to_string(records) + " records"),
                  std::string::npos)
            << r.log;
      }
    }
    EXPECT_EQ(next_row, kAnimals + 1) << "k = " << k;
    for (const std::string& f : c.outputs) {
      if (c.exact || f.ends_with(".id") || f.ends_with(".order")) {
        EXPECT_TRUE(joined[f] == whole.read(f)) << f << " of " << k << " parts";
      } else {
        expect_close(joined[f], whole.read(f), f + " of " + std::to_string(k) + " parts");
      }
    }
  }
}

const std::string kOtherFiles = "$GCTAFILE\ngrm\n$ASREMLFILE\nasr\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, SplitRun,
    ::testing::Values(
        SplitCase{"default settings", "", "", {"gmatrix.txt"}},
        SplitCase{"blended, rescaled and added to, 6 digits",
                  "",
                  "$PROP_A_to_G\n0.1\n$DIAG_ONE\n1\n$G_ADD\n0.02\n$OUTPRECISION\n6\n",
                  {"gmatrix.txt"}},
        SplitCase{"binary and positional files beside the G file",
                  kOtherFiles,
                  "$PROP_A_to_G\n0.05\n",
                  {"gmatrix.txt", "grm.grm.bin", "grm.grm.N.bin", "grm.grm.id", "asr.grm",
                   "asr.order"}},
        SplitCase{"binary files only", "$GCTAFILE\ngrm\n", "$OUTPRECISION\n6\n",
                  {"grm.grm.bin", "grm.grm.N.bin", "grm.grm.id"}},
        // The regression on A takes the sum of all elements of G from M, and the double product
        // sums in the order of a general product: the same values up to rounding.
        SplitCase{"scaled to A", "", "$AGSCALE\n1\n", {"gmatrix.txt"}, false},
        SplitCase{"double product", "", "$SCALEMETHOD\n2\n", {"gmatrix.txt"}, false}),
    testing_support::NameBy<&SplitCase::name>());

// The shell's exit status of a command run in dir, its standard error in err.
int run_in(const Workdir& dir, const std::string& command, std::string& err) {
  const int status =
      std::system(("cd '" + dir.path() + "' && " + command + " > merge.out 2> merge.err").c_str());
  err = dir.read("merge.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MergeParts, JoinsCompletePartsAndRefusesMissingOrShortOnes) {
  Workdir whole, dir;
  prepare(whole, kOtherFiles, "");
  ASSERT_EQ(whole.run().exit_code, 0);
  prepare(dir, kOtherFiles, "");
  for (int i = 1; i <= 3; ++i) {
    const RunResult r = dir.run("--part " + std::to_string(i) + "/3");
    ASSERT_EQ(r.exit_code, 0) << r.log;
    dir.write("part-" + std::to_string(i) + ".log", r.log);
  }
  const std::string merge = "bash '" + test_data("../../scripts/merge-parts.sh") + "' 3 part-%i.log";
  std::string err;
  ASSERT_EQ(run_in(dir, merge, err), 0) << err;
  for (const std::string f :
       {"gmatrix.txt", "grm.grm.bin", "grm.grm.N.bin", "grm.grm.id", "asr.grm", "asr.order"}) {
    EXPECT_TRUE(dir.read(f) == whole.read(f)) << f;
  }
  // A part file cut short, then one missing: nothing is joined.
  std::remove((dir.path() + "/gmatrix.txt").c_str());
  const std::string second = dir.read("asr.grm.part_3_2");
  dir.write("asr.grm.part_3_2", second.substr(0, second.rfind('\n', second.size() - 2) + 1));
  EXPECT_EQ(run_in(dir, merge, err), 1);
  EXPECT_NE(err.find("part 2 of 3: asr.grm.part_3_2 holds"), std::string::npos) << err;
  std::remove((dir.path() + "/asr.grm.part_3_2").c_str());
  EXPECT_EQ(run_in(dir, merge, err), 1);
  EXPECT_NE(err.find("part 2 of 3: asr.grm.part_3_2 is missing"), std::string::npos) << err;
  std::remove((dir.path() + "/part-3.log").c_str());
  EXPECT_EQ(run_in(dir, merge, err), 1);
  EXPECT_FALSE(dir.exists("gmatrix.txt"));
}

struct RefusedCase {
  std::string name;
  std::string numbers;
  std::string message;
};

class RefusedPart : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPart, BeforeAnyInputIsRead) {
  const RefusedCase& c = GetParam();
  Workdir dir;
  prepare(dir, "", c.numbers);
  std::remove((dir.path() + "/marker.dat").c_str());
  const RunResult r = dir.run("--part 1/2");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("marker.dat"), std::string::npos) << r.err;
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".part_"), std::string::npos) << f;
}

INSTANTIATE_TEST_SUITE_P(
    WholeMatrix, RefusedPart,
    ::testing::Values(
        RefusedCase{"inverse", "$OUT_IGMATRIX\n1\n", "these need the whole matrix: the file ginverse.txt"},
        RefusedCase{"log-determinant", "$CAL_DET\n1\n", "the log-determinant (\"$CAL_DET\" 1)"},
        RefusedCase{"n x n G", "$OUT_G_NXN\n1\n", "the file gmatrix_nxn.txt"},
        RefusedCase{"M file", "$OUT_M\n1\n", "the file mmatrix.txt"},
        RefusedCase{"A11 file", "$OUT_AMATRIX11\n1\n", "the file amatrix11.txt"},
        RefusedCase{"no G file", "$OUT_GMATRIX\n0\n", "the parameter file asks for none"}),
    testing_support::NameBy<&RefusedCase::name>());

TEST(PartCount, MoreThanAnimalsIsRefused) {
  Workdir dir;
  prepare(dir, "", "");
  const RunResult r = dir.run("--part 24/24");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("24 parts of a G of 23 animals"), std::string::npos) << r.err;
}

TEST(PartCount, WrongPartOnTheCommandLineRunsNothing) {
  for (const char* arg : {"--part", "--part 0/3", "--part 4/3", "--part 2", "--part=a/b"}) {
    Workdir dir;
    prepare(dir, "", "");
    const RunResult r = dir.run(arg);
    EXPECT_EQ(r.exit_code, 2) << arg;
    EXPECT_NE(r.err.find("--part needs i/k"), std::string::npos) << arg << "\n" << r.err;
    EXPECT_EQ(r.log, "") << arg;
  }
}

}  // namespace
}  // namespace gm::e2e
