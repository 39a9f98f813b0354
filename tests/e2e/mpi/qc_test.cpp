// Quality control in gmatrix-mpi on the fixture with planted faults (tests/data/e2e/qc): every
// process holds the whole genotype store, so the parent-progeny check gives the log of the
// one-process run; the checks of G read all of G in one process and are refused up front, and so
// is H-inverse.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness.hpp"
#include "mpi/mpi_run.hpp"

namespace gm::e2e {
namespace {

void prepare(const Workdir& dir, const std::string& qc) {
  dir.copy_fixture("e2e/qc");
  dir.write("par.dat",
            "$MAPFILE\nmap.dat\n$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$PEDIGREEFILE\n"
            "pedigree.dat\n$GMATRIXFILE\ng.txt\n%PARSTART\n$DATATYPE\n2\n$MISSGENOTYPE\n9\n"
            "$OUT_GMATRIX\n1\n" +
                qc);
}

TEST(QcDistributed, ParentProgenyCheckGivesTheOneProcessLog) {
  Workdir one, mpi;
  prepare(one, "$PPCHECK\n1\n");
  prepare(mpi, "$PPCHECK\n1\n");
  const RunResult a = one.run();
  ASSERT_EQ(a.exit_code, 0) << a.log << a.err;
  ASSERT_NE(a.log.find("  A045 (45) and its sire A029 (29): "), std::string::npos) << a.log;
  const RunResult b = run_mpi(mpi, 2);
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  EXPECT_TRUE(agree("log", comparable_log(a.log), comparable_log(b.log)));
}

// What reads all of G in one process is refused before any input is read: the checks of G, and
// H-inverse, which reads the rows of its genotyped block in the pedigree's order, not in the order
// of G in which the rows are gathered panel by panel.
struct Refusal {
  const char* name;
  const char* numbers;
  const char* message;
  const char* output;
};

class DistributedRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(DistributedRefuses, BeforeReading) {
  const Refusal& c = GetParam();
  Workdir dir;
  prepare(dir, c.numbers);
  std::remove((dir.path() + "/marker.dat").c_str());
  const RunResult r = run_mpi(dir, 2);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("marker.dat"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("g.txt"));
  EXPECT_FALSE(dir.exists(c.output));
}

INSTANTIATE_TEST_SUITE_P(
    QcDistributed, DistributedRefuses,
    ::testing::Values(
        Refusal{"GCheck", "$GCHECK\n1\n", "cannot make the checks of G (\"$GCHECK\" 1)", "g.txt"},
        Refusal{"HInverse", "$OUT_HINVERSE\n1\n", "cannot make H-inverse (\"$OUT_HINVERSE\" 1)",
                "hinverse.txt"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gm::e2e
