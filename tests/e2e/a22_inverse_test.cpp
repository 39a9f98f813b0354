// The two paths to A22-inverse (GM_A22I_PATH forces one, for benchmarks and tests): the sparse
// path writes the files of the dense one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

// The numbers of a text file's tokens (a token that is no number, as "!LDET", is skipped).
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  for (const std::string& t : tokens(text)) {
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str()) out.push_back(v);
  }
  return out;
}

std::vector<double> floats(const std::string& bytes) {
  std::vector<double> out(bytes.size() / 4);
  for (std::size_t k = 0; k < out.size(); ++k) {
    float f;
    std::memcpy(&f, bytes.data() + 4 * k, 4);
    out[k] = f;
  }
  return out;
}

// Equal within tol relative to the largest value.
void expect_close(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 0.0;
  for (const double v : want) scale = std::max(scale, std::fabs(v));
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_NEAR(got[k], want[k], tol * scale) << "value " << k;
  }
}

struct Case {
  const char* name;
  const char* file_settings;  // file keywords, placed above the separator line
  const char* settings;
  std::vector<std::string> text_files, binary_files;
};

// Genotyped animals in every generation (ancestors of one another among them) of an inbred
// pedigree with unknown parents. One A22-inverse file: its columns are made a block at a time as
// the file is written; several files, the single-step difference and H-inverse: the matrix is
// held. (That
// the values do not depend on the threads is tested on the sparse path itself.)
TEST(A22InversePaths, SparsePathWritesTheDensePathsFiles) {
  const Case cases[] = {
      {"one file", "", "$OUT_A22I\n1\n", {"a22inverse.txt"}, {}},
      {"several files",
       "$ASREMLFILE\nasr\n$GCTAFILE\ngrm\n",
       "$OUT_A22I\n1\n$OUT_GIMA22I\n1\n",
       {"a22inverse.txt", "gima22inverse.txt", "asr.a22i.giv", "asr.gima22i.giv"},
       {"grm.a22i.grm.bin"}},
      {"H-inverse", "", "$OUT_HINVERSE\n1\n", {"hinverse.txt"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    dir.simulate(
        "--animals 90 --markers 100 --generations 8 --per-generation 50 --sire-share 0.1 "
        "--select random --seed 4");
    std::string par = dir.read("par.dat");
    par.insert(par.find("%PARSTART"), c.file_settings);
    dir.write("par.dat", par + c.settings);
    const RunResult dense = dir.run_with("GM_A22I_PATH=dense");
    ASSERT_EQ(dense.exit_code, 0) << dense.log;
    std::vector<std::string> want;
    for (const std::string& f : c.text_files) want.push_back(dir.read(f));
    for (const std::string& f : c.binary_files) want.push_back(dir.read(f));
    for (const std::string& w : want) ASSERT_FALSE(w.empty());
    const RunResult sparse = dir.run_with("GM_A22I_PATH=sparse");
    ASSERT_EQ(sparse.exit_code, 0) << sparse.log;
    EXPECT_EQ(mask_timings(sparse.log), mask_timings(dense.log));
    std::size_t k = 0;
    for (const std::string& f : c.text_files) {
      SCOPED_TRACE(f);
      const std::string got = dir.read(f);
      EXPECT_EQ(tokens(got).size(), tokens(want[k]).size());
      expect_close(numbers(got), numbers(want[k++]), 1e-10);
    }
    for (const std::string& f : c.binary_files) {
      SCOPED_TRACE(f);
      expect_close(floats(dir.read(f)), floats(want[k++]), 1e-6);
    }
  }
}

TEST(A22InversePaths, RejectsAnUnknownPath) {
  Workdir dir;
  dir.simulate("--animals 20 --markers 100 --seed 4");
  dir.write("par.dat", dir.read("par.dat") + "$OUT_A22I\n1\n");
  const RunResult r = dir.run_with("GM_A22I_PATH=fast");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.log.find("GM_A22I_PATH is 'fast'"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace gm::e2e
