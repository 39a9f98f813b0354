// The marker file is read and the matrix files (text and binary) are written on every thread: with
// $THREADS 1 and with more threads than the machine has cores, the files are the same byte for
// byte. The marker file spans several read blocks and every file several blocks of rows. (The
// inverse is left out: its last digits may change with the number of BLAS threads, which $THREADS
// sets too; its writer is the one of the G file.)

#include <gtest/gtest.h>

#include "harness.hpp"

namespace gm::e2e {
namespace {

struct ThreadsCase {
  std::string name;
  std::string simulate;  // extra options of the simulator
  std::string numeric;   // extra keywords after %PARSTART
};

class TextOnThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(TextOnThreads, FilesDoNotDependOnTheNumberOfThreads) {
  const std::vector<std::string> names = {"gmatrix.txt", "gmatrix_nxn.txt", "mmatrix.txt",
                                          "amatrix.txt", "amatrix11.txt",   "grm.grm",
                                          "grm.grm.bin", "grm.grm.N.bin"};
  std::vector<std::string> one;
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Workdir dir;
    dir.simulate(
        "--animals 500 --markers 1200 --datatype 1 --seed 7 --set OUT_G_NXN=1 --set OUT_M=1 "
        "--set OUT_AMATRIX=1 --set OUT_AMATRIX11=1 " +
        GetParam().simulate);
    ASSERT_GT(dir.read("marker.dat").size(), std::size_t{2} << 20);
    dir.write("par.dat", "$ASREMLFILE\ngrm\n$GCTAFILE\ngrm\n" + dir.read("par.dat") +
                             GetParam().numeric + "$THREADS\n" + std::to_string(threads) + "\n");
    const RunResult r = dir.run();
    ASSERT_EQ(r.exit_code, 0) << r.log;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string text = dir.read(names[k]);
      if (threads == 1) {
        one.push_back(text);
      } else {
        EXPECT_TRUE(text == one[k]) << names[k] << " differs";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TextOnThreads,
    ::testing::Values(ThreadsCase{"FreeFormat", "", ""},
                      ThreadsCase{"PrecisionAndTriangularA", "--set OUTPRECISION=6",
                                  "$A_TRIANGULAR\n1\n"}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gm::e2e
