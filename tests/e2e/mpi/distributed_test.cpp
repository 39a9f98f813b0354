// Whole runs of gmatrix-mpi under mpirun with 1, 2 and 4 processes against the one-process gmatrix
// on the same simulated data: the same files (values within 1e-10 relative, since the sums run in
// another order), the same log but for the timing values and the process-grid line, and a G that
// is singular (not positive definite, or factorised on rounding errors alone) stops every process
// with the one-process message.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The MPI library keeps memory of its own (and of plugins it unloads) to the end of the process,
// which the leak checker would report as gmatrix-mpi's; memory errors are still checked.
constexpr const char* kMpiEnvironment = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
#else
constexpr const char* kMpiEnvironment = "";
#endif

RunResult run_mpi(const Workdir& dir, int np) {
  // timeout: a process left waiting in a collective step must fail the test, not hang it.
  const std::string cmd = "cd '" + dir.path() + "' && " + kMpiEnvironment +
                          "timeout 300 '" GM_MPIEXEC "' --oversubscribe --allow-run-as-root -np " +
                          std::to_string(np) + " '" GM_MPI_BINARY "' > stdout.log 2> stderr.log";
  const int status = std::system(cmd.c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.log = dir.read("stdout.log");
  r.err = dir.read("stderr.log");
  std::remove((dir.path() + "/stdout.log").c_str());
  std::remove((dir.path() + "/stderr.log").c_str());
  return r;
}

bool as_number(const std::string& t, double& v) {
  if (t.find_first_of("0123456789") == std::string::npos) return false;
  const char* end = t.data() + t.size();
  const auto res = std::from_chars(t.data(), end, v);
  return res.ec == std::errc() && res.ptr == end;
}

// Token by token: text equal, numbers within 1e-10 relative (absolute near 0).
::testing::AssertionResult agree(const std::string& what, const std::string& one,
                                 const std::string& mpi) {
  const std::vector<std::string> a = tokens(one), b = tokens(mpi);
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure()
           << what << ": " << a.size() << " items in the one-process run, " << b.size();
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    double x = 0, y = 0;
    if (!as_number(a[k], x) || !as_number(b[k], y) ||
        std::fabs(x - y) > 1e-10 * std::max({std::fabs(x), std::fabs(y), 1e-3})) {
      return ::testing::AssertionFailure()
             << what << ", item " << k << ": " << a[k] << " against " << b[k];
    }
  }
  return ::testing::AssertionSuccess();
}

// The log without timing values and without the process-grid line.
std::string comparable_log(const std::string& log) {
  std::istringstream in(mask_timings(log));
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.find("process grid") == std::string::npos) out += line + "\n";
  }
  return out;
}

std::vector<std::string> outputs(const Workdir& dir) {
  std::vector<std::string> names = dir.files();
  std::erase_if(
      names, [](const std::string& n) { return n.size() < 4 || n.substr(n.size() - 4) != ".txt"; });
  return names;
}

struct Case {
  std::string name;
  std::string options;  // gmatrix-simulate options
};

const Case kCases[] = {
    {"BlendScaledToAWithAdditionsAndInverse",
     "--animals 37 --markers 300 --generations 4 --seed 5 --set AGSCALE=1 --set PROP_A_to_G=0.3 "
     "--set DIAG_ADD=0.01 --set G_ADD=0.02 --set OUT_G_NXN=1 --set OUT_AMATRIX11=1 "
     "--set OUT_IG_NXN=1"},
    {"BasePopulationScaleRescaleAFileAndM",
     "--animals 29 --markers 250 --generations 3 --seed 8 --unknown-parent 0.2 --datatype 1 "
     "--set FREQMETHOD=10 --set AGSCALE=2 --set DIAG_ONE=1 --set DIAG_ADD=0.05 --set OUT_AMATRIX=1 "
     "--set OUT_AMATRIX11=1 --set OUT_M=1 --set OUT_G_NXN=1 --set OUT_IG_NXN=1"},
    {"ExpectedGenotypesEditedValues",
     "--animals 41 --markers 200 --seed 13 --datatype 3 --set DIAG_ADD=0.02 --set OUTPRECISION=12 "
     "--set SCALEMETHOD=2 --set MINMAF=0.01"},
};

class Distributed : public ::testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(Distributed, GivesTheFilesAndLogOfTheOneProcessRun) {
  const auto& [c, np] = GetParam();
  Workdir one, mpi;
  one.simulate(c.options);
  mpi.simulate(c.options);
  const RunResult a = one.run();
  const RunResult b = run_mpi(mpi, np);
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  EXPECT_EQ(b.err, "");
  EXPECT_NE(b.log.find("process grid"), std::string::npos);
  EXPECT_TRUE(agree("log", comparable_log(a.log), comparable_log(b.log)));
  const std::vector<std::string> files = outputs(one);
  ASSERT_EQ(files, outputs(mpi));
  EXPECT_GE(files.size(), 2u);
  for (const std::string& f : files) EXPECT_TRUE(agree(f, one.read(f), mpi.read(f)));
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Case, int>>& info) {
  return std::get<0>(info.param).name + "_np" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Mpirun, Distributed,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(1, 2, 4)),
                         case_name);

// Genotype classes take the exact integer product in both programs: each process makes its own
// elements of G with the bits of the one-process run, so the G file (all 17 digits) is the same
// file, over two blocks of markers with missing genotypes and row factors, in one and two
// dimensions of processes.
struct ExactCase {
  std::string name;
  std::string options;  // gmatrix-simulate options
};

const ExactCase kExactCases[] = {
    {"AllelePairs", "--animals 150 --markers 5000 --generations 4 --missing 0.05 --seed 3 "
                    "--datatype 1"},
    {"GenotypeCodesUnscaledRows", "--animals 131 --markers 900 --missing 0.1 --seed 9 "
                                  "--set ADJSCALEMISS=0 --set FREQMETHOD=1"},
};

class ExactProduct : public ::testing::TestWithParam<std::tuple<ExactCase, int>> {};

TEST_P(ExactProduct, GivesTheOneProcessGFileByteForByte) {
  const auto& [c, np] = GetParam();
  const std::string options = c.options +
                              " --set OUTPRECISION=17 --set OUT_IGMATRIX=0 --set CAL_DET=0";
  Workdir one, mpi;
  one.simulate(options);
  mpi.simulate(options);
  const RunResult a = one.run();
  const RunResult b = run_mpi(mpi, np);
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  const std::string g = one.read("gmatrix.txt");
  ASSERT_FALSE(g.empty());
  EXPECT_TRUE(g == mpi.read("gmatrix.txt")) << "the G files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Mpirun, ExactProduct, ::testing::Combine(::testing::ValuesIn(kExactCases),
                                             ::testing::Values(1, 2, 3, 4)),
    [](const ::testing::TestParamInfo<std::tuple<ExactCase, int>>& info) {
      return std::get<0>(info.param).name + "_np" + std::to_string(std::get<1>(info.param));
    });

// A G that is singular in exact arithmetic stops every process with the one-process message:
// fewer markers than animals (rank below n, dpotrf fails), or the example data set with nothing
// added to G (G 1 = 0; with the double product, "$SCALEMETHOD" 2, in both programs, factorised on
// rounding errors alone); so do additions to G beyond the range of doubles, before the G file is
// written.
struct StopCase {
  std::string name;
  std::string options;  // gmatrix-simulate options
  std::string message;
};

const StopCase kStopCases[] = {
    {"FewerMarkersThanAnimals", "--animals 30 --markers 12 --seed 4 --missing 0 --set DIAG_ADD=0",
     "G is not positive definite"},
    {"CentredWithoutDiagonalAddition",
     "--animals 60 --markers 300 --generations 4 --missing 0.02 --seed 2024 --set DIAG_ADD=0 "
     "--set ADJSCALEMISS=0 --set SCALEMETHOD=2",
     "G is singular to working precision: its smallest eigenvalue is at most "},
    {"AdditionsBeyondTheRangeOfDoubles",
     "--animals 30 --markers 200 --seed 4 --set G_ADD=1e308 --set DIAG_ADD=1e308",
     "G holds a value beyond the range of floating-point numbers (about 1.8E+308): inf for "
     "animals "},
};

class StoppedRun : public ::testing::TestWithParam<std::tuple<StopCase, int>> {};

TEST_P(StoppedRun, StopsEveryProcessWithTheOneProcessMessage) {
  const auto& [c, np] = GetParam();
  Workdir one, mpi;
  one.simulate(c.options);
  mpi.simulate(c.options);
  const RunResult a = one.run();
  const RunResult b = run_mpi(mpi, np);
  ASSERT_EQ(a.exit_code, 1) << a.log;
  ASSERT_NE(a.log.find(c.message), std::string::npos) << a.log;
  EXPECT_EQ(b.exit_code, 1) << b.log << b.err;
  EXPECT_NE(b.log.find(c.message), std::string::npos) << b.log;
  // Every process ends by itself with status 1: none is aborted.
  EXPECT_EQ(b.err.find("MPI_ABORT"), std::string::npos) << b.err;
  // The figures of the eigenvalue differ (the product sums in another order): compare the rest.
  const auto head = [](const std::string& log) {
    return log.substr(0, log.find(" G is singular"));
  };
  EXPECT_TRUE(agree("log", comparable_log(head(a.log)), comparable_log(head(b.log))));
  EXPECT_FALSE(mpi.exists("ginverse.txt"));
  if (c.message.starts_with("G holds")) {
    EXPECT_FALSE(mpi.exists("gmatrix.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Mpirun, StoppedRun,
                         ::testing::Combine(::testing::ValuesIn(kStopCases),
                                            ::testing::Values(1, 2, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<StopCase, int>>& info) {
                           return std::get<0>(info.param).name + "_np" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Output names that would destroy an input and a thread count beyond the bound stop every process
// before any input is read, with the message of the one-process run and status 1.
struct Refusal {
  const char* name;
  const char* files;    // file keyword lines added to the fixture's parameter file
  const char* numbers;  // numeric keyword lines added to it
  const char* message;
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, LikeTheOneProcessRun) {
  const Refusal& c = GetParam();
  Workdir one, mpi;
  for (const Workdir* dir : {&one, &mpi}) {
    dir->copy_fixture("e2e/small");
    std::string par = dir->read("par.dat");
    par.insert(par.find("%PARSTART"), c.files);
    dir->write("par.dat", par + c.numbers + "$OUT_GMATRIX\n1\n");
  }
  const std::vector<std::string> names = mpi.files();
  const std::string marker = mpi.read("marker.dat");
  const RunResult a = one.run();
  const RunResult b = run_mpi(mpi, 2);
  ASSERT_EQ(a.exit_code, 1) << a.log;
  ASSERT_NE(a.log.find(c.message), std::string::npos) << a.log;
  EXPECT_EQ(b.exit_code, 1) << b.log << b.err;
  EXPECT_EQ(b.err.find("MPI_ABORT"), std::string::npos) << b.err;
  // The root's log ends as the one-process log does (but for the name of the directory).
  const auto masked = [](std::string log, const Workdir& dir) {
    const std::string path = std::filesystem::canonical(dir.path()).string();
    for (std::size_t at; (at = log.find(path)) != std::string::npos;) {
      log.replace(at, path.size(), "<dir>");
    }
    return log;
  };
  const std::string one_log = masked(a.log, one), mpi_log = masked(b.log, mpi);
  const std::string last = one_log.substr(one_log.rfind('\n', one_log.size() - 2) + 1);
  EXPECT_TRUE(mpi_log.ends_with(last)) << mpi_log;
  EXPECT_EQ(mpi.files(), names);
  EXPECT_EQ(mpi.read("marker.dat"), marker);
}

INSTANTIATE_TEST_SUITE_P(
    Mpirun, Refused,
    ::testing::Values(Refusal{"GIsTheMarkerFile", "$GMATRIXFILE\nmarker.dat\n", "",
                              "\"$GMATRIXFILE\" marker.dat and \"$MARKERFILE\" marker.dat are the "
                              "same file"},
                      Refusal{"GInMissingDirectory", "$GMATRIXFILE\n'nodir/g.txt'\n", "",
                              "\"$GMATRIXFILE\" nodir/g.txt cannot be written"},
                      Refusal{"ThreadsBeyondTheBound", "", "$THREADS\n100000\n",
                              "\"$THREADS\" is 100000; accepted values"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// An output file that is a link to /dev/full: the root's write fails, and every process ends by
// itself with status 1 (a process left waiting for the root's next panel would hang until the
// timeout of run_mpi), with the message naming the file and the reason, and no temporary file.
struct RefusedCase {
  std::string file;
  int np;
};

class WriteRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WriteRefused, StopsEveryProcess) {
  const RefusedCase& c = GetParam();
  Workdir mpi;
  mpi.simulate(
      "--animals 300 --markers 200 --generations 3 --seed 5 --set OUT_G_NXN=1 "
      "--set OUT_IG_NXN=1 --set OUT_AMATRIX=1 --set OUT_AMATRIX11=1 --set OUT_M=1");
  fs::create_symlink("/dev/full", mpi.path() + "/" + c.file);
  const RunResult r = run_mpi(mpi, c.np);
  EXPECT_EQ(r.exit_code, 1) << r.log << r.err;
  const std::string message = "cannot write output file " + c.file + ": No space left on device";
  EXPECT_NE(r.log.find(message), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("MPI_ABORT"), std::string::npos) << r.err;
  EXPECT_EQ(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  for (const std::string& f : mpi.files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Mpirun, WriteRefused,
    ::testing::Values(RefusedCase{"gmatrix.txt", 2}, RefusedCase{"gmatrix.txt", 4},
                      RefusedCase{"ginverse.txt", 2}, RefusedCase{"gmatrix_nxn.txt", 2},
                      RefusedCase{"ginverse_nxn.txt", 2}, RefusedCase{"mmatrix.txt", 2},
                      RefusedCase{"amatrix.txt", 2}, RefusedCase{"amatrix11.txt", 2}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
      std::string name = info.param.file.substr(0, info.param.file.find('.'));
      return name + "_np" + std::to_string(info.param.np);
    });

}  // namespace
}  // namespace gm::e2e
