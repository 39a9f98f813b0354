// Whole runs on simulated data sets: the two ways of building A11 (the dense A, used when the A
// file is written, and the indirect method otherwise) give the same G once A11 is blended in and G
// is scaled to it.

#include <gtest/gtest.h>

#include <cmath>

#include "harness.hpp"

namespace gm::e2e {
namespace {

std::vector<double> values_of(const std::string& square_file) {
  std::vector<double> v;
  for (const std::string& t : tokens(square_file)) v.push_back(std::stod(t));
  return v;
}

TEST(Simulated, DenseAndIndirectA11GiveTheSameG) {
  Workdir dense, indirect;
  const std::string options =
      "--animals 150 --markers 400 --generations 6 --unknown-parent 0.1 --seed 3 "
      "--set AGSCALE=1 --set PROP_A_to_G=0.3 --set OUT_G_NXN=1 --set OUT_AMATRIX11=1";
  dense.simulate(options + " --set OUT_AMATRIX=1");
  indirect.simulate(options);
  const RunResult a = dense.run();
  const RunResult b = indirect.run();
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  EXPECT_TRUE(dense.exists("amatrix.txt"));
  EXPECT_FALSE(indirect.exists("amatrix.txt"));
  EXPECT_EQ(dense.read("amatrix11.txt"), indirect.read("amatrix11.txt"));
  const std::vector<double> ga = values_of(dense.read("gmatrix_nxn.txt"));
  const std::vector<double> gb = values_of(indirect.read("gmatrix_nxn.txt"));
  ASSERT_EQ(ga.size(), gb.size());
  ASSERT_EQ(ga.size(), 150u * 151u);
  for (std::size_t k = 0; k < ga.size(); ++k)
    EXPECT_NEAR(ga[k], gb[k], 1e-12 * (1 + std::fabs(ga[k])));
}

}  // namespace
}  // namespace gm::e2e
