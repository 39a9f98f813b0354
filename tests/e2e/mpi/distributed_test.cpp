// Whole runs of gmatrix-mpi under mpirun with 1, 2 and 4 processes against the one-process gmatrix
// on the same simulated data: the same files (values within 1e-10 relative, since the sums run in
// another order), the same log but for the timing values and the process-grid line, and a G that
// is singular (not positive definite, or factorised on rounding errors alone) stops every process
// with the one-process message.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "mpi/mpi_run.hpp"

namespace gm::e2e {
namespace {

namespace fs = std::filesystem;

// The closing line of gmatrix, named after gmatrix-mpi, once (from the root alone).
const std::regex kResources(R"(gmatrix-mpi: wall time \d+\.\d\d s, peak memory \d+\.\d MB\n)");

// Occurrences of text in s.
std::size_t count_of(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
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
  EXPECT_TRUE(std::regex_match(b.resources, kResources)) << b.resources;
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
    {"AllelePairs",
     "--animals 150 --markers 5000 --generations 4 --missing 0.05 --seed 3 "
     "--datatype 1"},
    {"GenotypeCodesUnscaledRows",
     "--animals 131 --markers 900 --missing 0.1 --seed 9 "
     "--set ADJSCALEMISS=0 --set FREQMETHOD=1"},
};

class ExactProduct : public ::testing::TestWithParam<std::tuple<ExactCase, int>> {};

TEST_P(ExactProduct, GivesTheOneProcessGFileByteForByte) {
  const auto& [c, np] = GetParam();
  const std::string options =
      c.options + " --set OUTPRECISION=17 --set OUT_IGMATRIX=0 --set CAL_DET=0";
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

INSTANTIATE_TEST_SUITE_P(Mpirun, ExactProduct,
                         ::testing::Combine(::testing::ValuesIn(kExactCases),
                                            ::testing::Values(1, 2, 3, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<ExactCase, int>>& info) {
                           return std::get<0>(info.param).name + "_np" +
                                  std::to_string(std::get<1>(info.param));
                         });

// "$DIRECT_WRITE" 1 in gmatrix-mpi: the writing process writes the G file past the page cache,
// the same bytes as the one-process run gives through it (a file of several 4 MiB blocks).
TEST(DirectWrite, GivesTheOneProcessGFile) {
  const std::string options =
      "--animals 800 --markers 300 --missing 0.05 --seed 6 --set OUTPRECISION=17 "
      "--set OUT_IGMATRIX=0 --set CAL_DET=0";
  Workdir one, mpi;
  one.simulate(options);
  mpi.simulate(options);
  mpi.write("par.dat", mpi.read("par.dat") + "$DIRECT_WRITE\n1\n");
  const RunResult a = one.run();
  const RunResult b = run_mpi(mpi, 2);
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  EXPECT_NE(b.log.find("Output files written past the page cache"), std::string::npos);
  const std::string g = one.read("gmatrix.txt");
  ASSERT_GT(g.size(), std::size_t{2} << 22);
  EXPECT_TRUE(g == mpi.read("gmatrix.txt")) << "the G files differ";
}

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

// Output names that would destroy an input, a thread count beyond the bound and, under --strict,
// a warning of the settings stop every process before any input is read, with the message of the
// one-process run and status 1; "--set" settings count as the file's.
struct Refusal {
  const char* name;
  const char* files;    // file keyword lines added to the fixture's parameter file
  const char* numbers;  // numeric keyword lines added to it
  const char* message;
  const char* args = "";  // the command line of both programs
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
  const RunResult a = one.run(c.args);
  const RunResult b = run_mpi(mpi, 2, c.args);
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
                              "\"$THREADS\" is 100000; accepted values"},
                      Refusal{"GIsTheMarkerFileBySet", "", "",
                              "\"$GMATRIXFILE\" marker.dat and \"$MARKERFILE\" marker.dat are the "
                              "same file",
                              "--set GMATRIXFILE=marker.dat"},
                      Refusal{"StrictKeywordTypo", "$GMATRIXFILE\ng.txt\n", "$DIAG_AD\n1\n",
                              "\"$DIAG_AD\" is no keyword and is passed over", "--strict"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Two genotyped animals given one new ID are one pedigree animal: the whole run, a part and
// gmatrix-mpi stop alike once the pedigree is read, before any genotype is read; without the
// pedigree each warns.
TEST(Mpirun, OneNewIdForTwoAnimalsStopsEveryLayout) {
  const std::string message =
      "lines 1 and 2 of marker.dat: animals 'A1' and 'A2' have one new ID, 101";
  for (const bool pedigree : {true, false}) {
    SCOPED_TRACE(pedigree ? "pedigree read" : "no pedigree");
    Workdir one, part, mpi;
    for (const Workdir* dir : {&one, &part, &mpi}) {
      dir->copy_fixture("e2e/small");
      dir->write("id.dat",
                 "A1 101 1\nA2 101 1\nA3 103 1\nA4 104 1\nA5 105 1\nA6 106 0\nA7 107 1\n");
      std::string par = dir->read("par.dat");
      par.insert(par.find("%PARSTART"), "$PEDIGREEFILE\npedigree.dat\n$GMATRIXFILE\ng.txt\n");
      dir->write("par.dat", par + "$OUT_GMATRIX\n1\n" + (pedigree ? "$AGSCALE\n1\n" : ""));
    }
    const RunResult a = one.run();
    const RunResult b = part.run("--part 1/2");
    const RunResult c = run_mpi(mpi, 2);
    for (const RunResult* r : {&a, &b, &c}) {
      EXPECT_EQ(r->exit_code, pedigree ? 1 : 0) << r->log << r->err;
      EXPECT_NE(r->log.find(message), std::string::npos) << r->log;
      EXPECT_EQ(r->log.find("warning: lines 1 and 2") != std::string::npos, !pedigree) << r->log;
    }
  }
}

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

// The command line of gmatrix but for --part: help and the version on standard output, a wrong
// command line (an unknown option, a second parameter file, --part) with its fault and the usage
// on standard error and status 2; once, from the root, and every process ends by itself with the
// same status (none aborted), without running the job.
struct CommandCase {
  const char* name;
  const char* args;
  int status;
  const char* out;   // the start of standard output
  const char* err;   // the start of standard error
  const char* once;  // a text written once in all
};

class MpiCommandLine : public ::testing::TestWithParam<std::tuple<CommandCase, int>> {};

TEST_P(MpiCommandLine, AnswersFromTheRootAndRunsNothing) {
  const auto& [c, np] = GetParam();
  Workdir dir;
  dir.copy_fixture("e2e/small");
  const std::vector<std::string> before = dir.files();
  const RunResult r = run_mpi(dir, np, c.args);
  EXPECT_EQ(r.exit_code, c.status) << r.log << r.err;
  EXPECT_EQ(r.log.rfind(c.out, 0), 0u) << r.log;
  EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  // Once, whatever the number of processes.
  EXPECT_EQ(count_of(r.log + r.err, c.once), 1u) << r.log << r.err;
  EXPECT_EQ(r.resources, "");
  EXPECT_EQ(r.err.find("MPI_ABORT"), std::string::npos) << r.err;
  EXPECT_EQ(dir.files(), before);
}

const CommandCase kCommandCases[] = {
    {"Help", "--help", 0, "usage: gmatrix-mpi [PARFILE] run the job of PARFILE (default: par.dat)",
     "", "usage: "},
    {"Version", "--version", 0, "gmatrix-mpi ", "", "gmatrix-mpi "},
    {"UnknownOption", "--bogus par.dat", 2, "",
     "gmatrix-mpi: unknown option --bogus\nusage: ", "usage: "},
    {"SecondParameterFile", "par.dat other.par", 2, "",
     "gmatrix-mpi: more than one parameter file: par.dat and other.par\nusage: ", "usage: "},
    {"Part", "--part 1/2", 2, "",
     "gmatrix-mpi: --part is an option of gmatrix only: gmatrix-mpi makes the whole G on the "
     "processes of the job (for a part of G run gmatrix --part i/k)\nusage: ",
     "usage: "},
    {"PartJoined", "--part=2/2 par.dat", 2, "", "gmatrix-mpi: --part is an option of gmatrix only",
     "usage: "},
    {"NoParfileWithAParameterFile", "--no-parfile par.dat", 2, "",
     "gmatrix-mpi: --no-parfile reads no parameter file, and the command line names one: "
     "par.dat",
     "usage: "},
};

INSTANTIATE_TEST_SUITE_P(Mpirun, MpiCommandLine,
                         ::testing::Combine(::testing::ValuesIn(kCommandCases),
                                            ::testing::Values(1, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<CommandCase, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_np" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(MpiHelp, IsThatOfGmatrixButForTheUsage) {
  Workdir dir;
  const RunResult one = dir.run("--help");
  const RunResult mpi = run_mpi(dir, 2, "--help");
  ASSERT_EQ(mpi.exit_code, 0);
  const std::string tail = "\nThe parameter file holds";
  ASSERT_NE(one.log.find(tail), std::string::npos);
  EXPECT_EQ(mpi.log.substr(mpi.log.find(tail)), one.log.substr(one.log.find(tail)));
  const RunResult version = run_mpi(dir, 2, "--version");
  EXPECT_NE(version.log.find("OpenBLAS"), std::string::npos) << version.log;
  EXPECT_NE(version.log.find("\nMPI "), std::string::npos) << version.log;
}

// A parameter file named on the command line: its job is run (the log of par.dat's), and a bad
// setting in it is reported against its name, from the root, with the closing line.
TEST(MpiParameterFile, NamedOnTheCommandLine) {
  Workdir plain, dir;
  for (const Workdir* d : {&plain, &dir}) d->copy_fixture("e2e/small");
  const RunResult expected = run_mpi(plain, 2);
  ASSERT_EQ(expected.exit_code, 0) << expected.log << expected.err;
  std::filesystem::create_directory(dir.path() + "/jobs");
  const std::string par = dir.read("par.dat");
  std::remove((dir.path() + "/par.dat").c_str());
  dir.write("jobs/job-c.par", par);
  const RunResult r = run_mpi(dir, 2, "jobs/job-c.par");
  EXPECT_EQ(r.exit_code, 0) << r.log << r.err;
  EXPECT_EQ(mask_timings(r.log), mask_timings(expected.log));
  EXPECT_TRUE(std::regex_match(r.resources, kResources)) << r.resources;

  dir.write("jobs/job-c.par", par + "$OUTPRECISION\n200\n");
  const RunResult bad = run_mpi(dir, 2, "jobs/job-c.par");
  EXPECT_EQ(bad.exit_code, 1);
  const std::string message =
      "jobs/job-c.par: \"$OUTPRECISION\" is 200; accepted values: 0 (free format) to 99 (digits "
      "of the value format)";
  EXPECT_NE(bad.log.find(message), std::string::npos) << bad.log;
  EXPECT_EQ(bad.err.rfind("gmatrix-mpi: error: " + message + "\n", 0), 0u) << bad.err;
  EXPECT_EQ(count_of(bad.err, "gmatrix-mpi: error:"), 1u) << bad.err;
  EXPECT_TRUE(std::regex_match(bad.resources, kResources)) << bad.resources;
  EXPECT_EQ(bad.err.find("MPI_ABORT"), std::string::npos) << bad.err;
}

// "$OUT_IDS" 1 with the example's pedigree in original IDs: the sparse A-inverse and H-inverse
// files of gmatrix-mpi name the animals as those of gmatrix do, field for field (the values within
// the sums' rounding).
TEST(MpiOriginalIds, NameTheSparseInverseFiles) {
  Workdir one, mpi;
  for (const Workdir* d : {&one, &mpi}) {
    for (const char* name :
         {"par-single-step.dat", "pedigree-ids.dat", "marker.bed", "marker.bim", "marker.fam"}) {
      d->write(name, read_file(test_data("../../examples/") + name));
    }
  }
  const std::string args = "--set OUT_IDS=1 --set OUT_AINVERSE=1 par-single-step.dat";
  const RunResult a = one.run(args);
  ASSERT_EQ(a.exit_code, 0) << a.log;
  const RunResult b = run_mpi(mpi, 3, args);
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  // Each line up to its value: the two names, right-justified.
  const auto names = [](const std::string& text) {
    std::istringstream in(text);
    std::string fields;
    for (std::string line; std::getline(in, line);)
      fields += line.substr(0, line.rfind(' ')) + "\n";
    return fields;
  };
  for (const char* f : {"ainverse.txt", "hinverse.txt"}) {
    EXPECT_TRUE(agree(f, one.read(f), mpi.read(f)));
    EXPECT_EQ(names(mpi.read(f)), names(one.read(f))) << f;
    EXPECT_NE(mpi.read(f).find("\n                    F3                    F2 "),
              std::string::npos)
        << f;
  }
}

// "--no-parfile": the job of par.dat given by "--set" options alone, with no par.dat in the
// directory, gives its files on every process count, and a bad setting is reported against the
// command line.
TEST(MpiNoParfile, GivesTheFilesOfTheParameterFile) {
  Workdir plain, dir;
  for (const Workdir* d : {&plain, &dir}) {
    d->copy_fixture("e2e/small");
    d->write("par.dat",
             "$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$MAPFILE\nmap.dat\n"
             "$PEDIGREEFILE\npedigree.dat\n$GMATRIXFILE\ng.txt\n$IGMATRIXFILE\ngi.txt\n"
             "%PARSTART\n"
             "$DATATYPE\n2\n$PROP_A_to_G\n0.3\n$OUT_GMATRIX\n1\n$OUT_IGMATRIX\n1\n");
  }
  const std::string sets = set_options_of(dir.read("par.dat"));
  std::remove((dir.path() + "/par.dat").c_str());
  const RunResult expected = run_mpi(plain, 2);
  ASSERT_EQ(expected.exit_code, 0) << expected.log << expected.err;
  const RunResult r = run_mpi(dir, 2, "--no-parfile" + sets);
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  for (const char* f : {"g.txt", "gi.txt"}) EXPECT_EQ(dir.read(f), plain.read(f)) << f;
  EXPECT_NE(r.log.find("--no-parfile: the defaults and the --set options"), std::string::npos)
      << r.log;
  const RunResult bad = run_mpi(dir, 2, "--no-parfile" + sets + " --set OUTPRECISION=200");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err.rfind("gmatrix-mpi: error: the command line: \"$OUTPRECISION\" is 200", 0), 0u)
      << bad.err;
}

}  // namespace
}  // namespace gm::e2e
