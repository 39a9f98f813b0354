// The single-step example of docs/single-step.md: its parameter file and Python snippet are those
// of examples/, and the parameter file run on the example files writes the ID map and H-inverse it
// describes.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

std::string example(const std::string& name) {
  return read_file(test_data("../../examples/" + name));
}

TEST(SingleStepExample, PageShowsTheExampleFiles) {
  const std::string page = read_file(test_data("../../docs/single-step.md"));
  EXPECT_NE(page.find("```\n" + example("par-single-step.dat") + "```\n"), std::string::npos);
  EXPECT_NE(page.find("```python\n" + example("single_step.py") + "```\n"), std::string::npos);
}

TEST(SingleStepExample, ParameterFileWritesTheMapAndHInverse) {
  Workdir dir;
  for (const char* name :
       {"par-single-step.dat", "pedigree-ids.dat", "marker.bed", "marker.bim", "marker.fam"}) {
    dir.write(name, example(name));
  }
  const RunResult r = dir.run("par-single-step.dat");
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  EXPECT_EQ(r.log.find("warning"), std::string::npos) << r.log;

  // The map: 95 animals numbered 1..95, the 60 of the .fam genotyped.
  const std::vector<std::string> map = tokens(dir.read("pedigree_map.txt"));
  ASSERT_EQ(map.size(), 3u * 96u);
  std::set<std::string> genotyped;
  for (std::size_t k = 1; k < 96; ++k) {
    EXPECT_EQ(map[3 * k + 1], std::to_string(k));
    if (map[3 * k + 2] == "1") genotyped.insert(map[3 * k + 1]);
  }
  EXPECT_EQ(genotyped.size(), 60u);
  EXPECT_NE(dir.read("pedigree_map.txt").find("\nANIM000016 16 1\n"), std::string::npos);

  // H-inverse: the header, sorted lower-triangle records of the map's numbers, every pair of
  // genotyped animals present.
  const std::string text = dir.read("hinverse.txt");
  ASSERT_EQ(text.rfind("!LDET ", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("\n!TAU 1\n!OMEGA 1\n"), std::string::npos) << text.substr(0, 80);
  const std::vector<std::string> t = tokens(text.substr(text.find("!OMEGA 1\n") + 9));
  ASSERT_EQ(t.size() % 3, 0u);
  long last_row = 0, last_col = 0;
  std::size_t block = 0;
  for (std::size_t k = 0; k < t.size(); k += 3) {
    const long row = std::stol(t[k]), col = std::stol(t[k + 1]);
    ASSERT_TRUE(row >= col && col >= 1 && row <= 95) << t[k] << " " << t[k + 1];
    ASSERT_TRUE(row > last_row || (row == last_row && col > last_col)) << t[k] << " " << t[k + 1];
    last_row = row;
    last_col = col;
    block += genotyped.count(t[k]) && genotyped.count(t[k + 1]);
  }
  EXPECT_EQ(block, 60u * 61u / 2u);
}

}  // namespace
}  // namespace gm::e2e
