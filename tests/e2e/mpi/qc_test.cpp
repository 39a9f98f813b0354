// Quality control in gmatrix-mpi on the fixture with planted faults (tests/data/e2e/qc): every
// process holds the whole genotype store, so the parent-progeny check gives the log of the
// one-process run; the checks of G read all of G in one process and are refused up front.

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

TEST(QcDistributed, GCheckIsRefusedBeforeReading) {
  Workdir dir;
  prepare(dir, "$GCHECK\n1\n");
  std::remove((dir.path() + "/marker.dat").c_str());
  const RunResult r = run_mpi(dir, 2);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot make the checks of G (\"$GCHECK\" 1)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("marker.dat"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("g.txt"));
}

}  // namespace
}  // namespace gm::e2e
