// Whole runs under faults: a G singular to working precision (caught by dpotrf or after it), a low
// memory limit, an interrupted run, output names that are links or pipes, control bytes in an input
// item.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness.hpp"

namespace gm::e2e {
namespace {

namespace fs = std::filesystem;

// The ID file and the map of n animals A0, A1, ... and m markers m0, m1, ... (appended piece by
// piece: GCC 12 warns falsely on "A" + std::to_string(i)).
void write_ids_and_map(const Workdir& dir, int n, int m) {
  std::string id, map;
  for (int i = 0; i < n; ++i) {
    id.append("A").append(std::to_string(i)).append(" ").append(std::to_string(i + 1));
    id.append(" 1\n");
  }
  for (int j = 0; j < m; ++j) {
    map.append("m").append(std::to_string(j)).append(" 1 ").append(std::to_string(j));
    map.append(".0\n");
  }
  dir.write("id.dat", id);
  dir.write("map.dat", map);
}

// files: file keywords (before the separator line); settings: numeric keywords (after it).
void write_par(const Workdir& dir, const std::string& settings, const std::string& files = "") {
  std::string par = files;
  par.append("$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$MAPFILE\nmap.dat\n%PARSTART\n")
      .append("$DATATYPE\n2\n")
      .append(settings);
  dir.write("par.dat", par);
}

// n animals with m markers each, genotypes 0, 1, 2 from a fixed sequence.
void write_data_set(const Workdir& dir, int n, int m, const std::string& settings,
                    const std::string& files = "") {
  std::string marker;
  unsigned state = 12345;
  for (int i = 0; i < n; ++i) {
    marker.append("A").append(std::to_string(i));
    for (int j = 0; j < m; ++j) {
      state = state * 1103515245u + 12345u;
      marker.append(" ").append(std::to_string((state >> 16) % 3));
    }
    marker.append("\n");
  }
  dir.write("marker.dat", marker);
  write_ids_and_map(dir, n, m);
  write_par(dir, settings, files);
}

// Eight animals, 40 markers, frequencies from the same animals and no diagonal addition: G has
// rank 7. Rounding decides whether dpotrf notices; either way no inverse may be written.
TEST(Faults, SingularGStopsWithoutInverse) {
  Workdir dir;
  dir.write("marker.dat",
            "A0 0 2 0 1 0 1 1 1 2 1 0 0 1 0 1 1 2 0 2 1 1 2 0 2 0 1 0 0 0 2 2 0 1 2 0 1 2 0 2 0\n"
            "A1 1 1 2 0 1 0 2 0 1 1 0 1 2 2 0 0 2 2 1 0 2 1 2 2 2 1 2 2 0 1 1 2 1 2 1 2 0 1 0 2\n"
            "A2 1 1 2 0 1 2 2 2 2 1 0 1 2 2 0 0 2 1 1 1 2 0 1 0 1 2 2 2 2 1 2 0 0 2 0 0 0 2 2 0\n"
            "A3 1 2 1 2 1 1 1 2 2 2 2 0 1 2 2 0 2 2 0 1 0 1 1 2 2 0 2 1 1 1 1 1 0 2 2 2 2 1 1 2\n"
            "A4 0 0 2 0 2 2 0 0 2 1 0 2 0 0 0 1 0 1 0 1 0 2 0 1 1 0 0 0 1 2 0 2 1 2 2 1 1 2 1 1\n"
            "A5 1 0 0 1 1 1 1 0 1 0 1 2 2 0 2 1 0 0 0 1 0 0 2 0 1 2 2 2 1 2 0 2 2 2 1 0 2 2 0 1\n"
            "A6 2 2 1 2 2 1 0 2 1 0 0 0 1 0 0 1 1 2 0 1 2 1 0 0 2 0 2 0 2 1 0 2 2 2 0 1 0 1 0 0\n"
            "A7 2 2 1 2 0 1 0 2 1 1 2 1 0 1 2 1 1 0 0 0 1 2 0 1 1 0 1 2 0 1 2 1 2 2 1 2 0 0 2 0\n");
  write_ids_and_map(dir, 8, 40);
  write_par(dir, "$DIAG_ADD\n0\n$OUT_IGMATRIX\n1\n$CAL_DET\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1) << r.log;
  const bool singular = r.log.find(
                            "G is singular to working precision: its smallest eigenvalue "
                            "is at most ") != std::string::npos;
  const bool indefinite = r.log.find("G is not positive definite") != std::string::npos;
  EXPECT_TRUE(singular || indefinite) << r.log;
  EXPECT_NE(r.log.find("$DIAG_ADD"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("$PROP_A_to_G"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("log determinant"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  EXPECT_FALSE(dir.exists("igmatrix file not availbale"));
}

// The example data set (60 animals, 2% missing genotypes, frequencies from the same animals) with
// nothing added to G: G 1 = 0 in exact arithmetic. The integer product makes it so closely that
// dpotrf fails; the double product ("$SCALEMETHOD" 2) leaves rounding errors on which dpotrf
// factorises it. Both must stop without an inverse; with the default 0.01 on the diagonal the
// same data pass.
TEST(Faults, SingularGThatFactorisesIsRefused) {
  const std::string example =
      "--animals 60 --markers 300 --generations 4 --missing 0.02 --seed 2024 ";
  const std::string no_addition = "--set DIAG_ADD=0 --set ADJSCALEMISS=0 --set PROP_A_to_G=0";
  Workdir exact;
  exact.simulate(example + no_addition);
  const RunResult e = exact.run();
  EXPECT_EQ(e.exit_code, 1) << e.log;
  EXPECT_NE(e.log.find("G is not positive definite"), std::string::npos) << e.log;
  EXPECT_FALSE(exact.exists("ginverse.txt"));

  Workdir singular, regular;
  singular.simulate(example + no_addition + " --set SCALEMETHOD=2");
  regular.simulate(example + "--set ADJSCALEMISS=0 --set SCALEMETHOD=2");
  const RunResult r = singular.run();
  EXPECT_EQ(r.exit_code, 1) << r.log;
  EXPECT_NE(r.log.find("G is singular to working precision: its smallest eigenvalue is at most "),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("a singular G of 60 animals"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("(\"$DIAG_ADD\")"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("log determinant"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  EXPECT_FALSE(singular.exists("ginverse.txt"));
  const RunResult ok = regular.run();
  EXPECT_EQ(ok.exit_code, 0) << ok.log;
  EXPECT_NE(ok.log.find("Inversed G-matrix has been built successfully"), std::string::npos);
  EXPECT_TRUE(regular.exists("ginverse.txt"));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // maps terabytes of shadow: cannot run under ulimit -v
#else
constexpr bool kAddressSanitizer = false;
#endif

struct LimitCase {
  const char* name;
  void (*prepare)(const Workdir& dir);
  std::vector<std::string> lines;  // expected in the log, in this order
};

class UnderMemoryLimit : public ::testing::TestWithParam<LimitCase> {};

// 150 MB as `ulimit -v 150000`: every run ends within seconds with its message and status 1.
TEST_P(UnderMemoryLimit, EndsWithItsMessage) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer cannot run under an address-space limit";
  Workdir dir;
  GetParam().prepare(dir);
  const RunResult r = dir.run_limited(150000, 30);
  ASSERT_NE(r.exit_code, 137) << "killed after 30 s: the run hung\n" << r.log;
  EXPECT_EQ(r.exit_code, 1) << r.log;
  std::size_t at = 0;
  for (const std::string& line : GetParam().lines) {
    at = r.log.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << "\n" << r.log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnderMemoryLimit,
    ::testing::Values(
        // Scale method 2 keeps G on the double product, whose BLAS call needs the work space.
        LimitCase{"blas_work_space",
                  [](const Workdir& d) {
                    d.copy_fixture("e2e/small");
                    d.write("par.dat",
                            read_file(test_data("e2e/small/par.dat")) + "$SCALEMETHOD\n2\n");
                  },
                  {"the BLAS work space for the product of M and its transpose does not fit",
                   "needed 134.3 MB, could have "}},
        LimitCase{"g_does_not_fit",
                  [](const Workdir& d) { write_data_set(d, 4000, 5, ""); },
                  {" allocate gmatrix Failed\n", " gmatrix: needed 128.0 MB, could have ",
                   "under the address-space limit (ulimit -v)"}},
        LimitCase{
            "a_does_not_fit",
            [](const Workdir& d) {
              d.copy_fixture("e2e/small");
              std::string ped;
              for (int i = 1; i <= 4000; ++i) ped += std::to_string(i) + " 0 0\n";
              d.write("pedigree.dat", ped);
              std::string par = "$PEDIGREEFILE\npedigree.dat\n";
              par.append(read_file(test_data("e2e/small/par.dat"))).append("$OUT_AMATRIX\n1\n");
              d.write("par.dat", par);
            },
            {" allocate amat Failed\n", " amat: needed 128.0 MB, could have "}},
        LimitCase{"bad_parameter_file",
                  [](const Workdir& d) { d.write("par.dat", "$MARKERFILE\nnone\n"); },
                  {"line 2 of par.dat: "}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
  const char* name;
  int sig;
};

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

// A run writing a large G file is sent the signal while its temporary file exists: it ends by
// that signal and leaves no file behind.
TEST_P(Interrupted, LeavesNoTemporaryFile) {
  Workdir dir;
  write_data_set(dir, 2500, 5, "$OUT_G_NXN\n1\n", "$G_NXNFILE\ng.txt\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(100);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(101);
    ::execl(GM_BINARY, GM_BINARY, static_cast<char*>(nullptr));
    ::_exit(102);
  }
  const auto has_temp = [&] {
    for (const std::string& f : dir.files()) {
      if (f.find(".tmp") != std::string::npos) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (!has_temp() && !(ended = ::waitpid(pid, &status, WNOHANG) == pid) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(ended) << "the run ended before its G file was started";
  ::kill(pid, GetParam().sig);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().sig) << status;
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
  EXPECT_FALSE(dir.exists("g.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// The G file named through a symbolic link and a pipe: the link stays a link to the written file,
// the pipe stays a pipe and carries the same text.
TEST(Faults, OutputThroughLinkAndPipe) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  const std::string par = read_file(test_data("e2e/small/par.dat"));
  dir.write("par.dat", "$GMATRIXFILE\nplain.txt\n" + par + "$OUT_GMATRIX\n1\n");
  ASSERT_EQ(dir.run().exit_code, 0);
  const std::string expected = dir.read("plain.txt");

  fs::create_directory(dir.path() + "/out");
  dir.write("out/g.txt", "old\n");
  fs::permissions(dir.path() + "/out/g.txt", fs::perms(0640));
  fs::create_symlink("out/g.txt", dir.path() + "/g.link");
  dir.write("par.dat", "$GMATRIXFILE\ng.link\n" + par + "$OUT_GMATRIX\n1\n");
  ASSERT_EQ(dir.run().exit_code, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/g.link"));
  EXPECT_EQ(dir.read("out/g.txt"), expected);
  EXPECT_EQ(fs::status(dir.path() + "/out/g.txt").permissions(), fs::perms(0640));

  const std::string fifo = dir.path() + "/g.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  dir.write("par.dat", "$GMATRIXFILE\ng.fifo\n" + par + "$OUT_GMATRIX\n1\n");
  std::string piped;
  std::thread reader([&] { piped = read_file(fifo); });
  const RunResult r = dir.run();
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(piped, expected);
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

// docs/threads-and-limits.md says: G is the same to the last digit whatever the number of BLAS
// threads (only the inverse's last digits may differ).
TEST(Faults, GDoesNotDependOnTheNumberOfThreads) {
  Workdir dir;
  write_data_set(dir, 600, 1500, "$OUT_GMATRIX\n1\n", "$GMATRIXFILE\ng.txt\n");
  ASSERT_EQ(dir.run_with("OPENBLAS_NUM_THREADS=1").exit_code, 0);
  const std::string one = dir.read("g.txt");
  ASSERT_GT(one.size(), 600u * 601u / 2u * 40u);
  ASSERT_EQ(dir.run_with("OPENBLAS_NUM_THREADS=2").exit_code, 0);
  EXPECT_TRUE(one == dir.read("g.txt"));
}

// A NUL byte and an escape sequence in a pedigree item are shown escaped, and the message goes on
// to its end.
TEST(Faults, ControlBytesInAnItemAreEscaped) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  static constexpr char kPedigree[] = "101 0 0\n102 A\0B\x1b[2J 0\n";
  dir.write("pedigree.dat", std::string(kPedigree, sizeof kPedigree - 1));
  dir.write("par.dat", "$PEDIGREEFILE\npedigree.dat\n" + read_file(test_data("e2e/small/par.dat")) +
                           "$OUT_AMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("line 2 of pedigree.dat: the sire ID 'A\\0B\\x1B[2J' is not an integer\n"),
            std::string::npos)
      << r.log;
  EXPECT_EQ(r.log.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace gm::e2e
