// The fast reader of delimited marker lines against the general free-format one: it must take the
// plain lines of large files, decline everything unusual, and never give a different row.

#include "input/genotype_parse.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace gm {
namespace {

RowLayout layout(std::int32_t datatype, std::int64_t nvalues, std::int32_t nskip = 0) {
  RowLayout lay;
  lay.datatype = datatype;
  lay.nvalues = nvalues;
  lay.nskip = nskip;
  return lay;
}

template <class T>
std::vector<T> general(std::string_view line, const RowLayout& lay) {
  const std::string file = "marker.dat";
  std::vector<T> row(static_cast<std::size_t>(lay.nvalues));
  parse_delimited_general(line, lay, LineContext{file, 1, "A"}, row.data());
  return row;
}

template <class T>
bool fast(std::string_view line, const RowLayout& lay, std::vector<T>& row) {
  row.assign(static_cast<std::size_t>(lay.nvalues), T{});
  return parse_delimited_fast(line, lay, row.data());
}

TEST(FastGenotypeParse, TakesPlainLines) {
  struct Case {
    std::string line;
    std::int32_t nskip;
    std::vector<std::int8_t> row;
  };
  const Case cases[] = {
      {"A 0 1 2", 0, {0, 1, 2}},
      {"  A\t0,1 , 2\t,", 0, {0, 1, 2}},
      {"'A B' \"s,t\" x 0 -1 127", 2, {0, -1, 127}},
      {"A -128 007 12  ", 0, {-128, 7, 12}},
      {"A 0 1 2 9 1 0 2 1 1", 0, {0, 1, 2, 9, 1, 0, 2, 1, 1}},
      {"A 0 1 2 1  2 0 1 2 0", 0, {0, 1, 2, 1, 2, 0, 1, 2, 0}},
      {"A 0 1 2 1 ,2 0 1 2 0 ", 0, {0, 1, 2, 1, 2, 0, 1, 2, 0}},
      {"A 0 1 2 1 -1 0 1 2 10", 0, {0, 1, 2, 1, -1, 0, 1, 2, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RowLayout lay = layout(2, static_cast<std::int64_t>(c.row.size()), c.nskip);
    std::vector<std::int8_t> row;
    ASSERT_TRUE(fast(c.line, lay, row));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(general<std::int8_t>(c.line, lay), c.row);
  }
  std::vector<double> reals;
  ASSERT_TRUE(fast("A 1.5 -2e-3 0 1.25E+1", layout(3, 4), reals));
  EXPECT_EQ(reals, (std::vector<double>{1.5, -2e-3, 0.0, 12.5}));
}

TEST(FastGenotypeParse, DeclinesWhatOnlyTheGeneralRulesRead) {
  const char* int_lines[] = {
      "A 2*1 0",   "A +1 0 1",  "A 0,,1 2",   "A 0 1/ 2",  "'A''B' 0 1 2", "A*B 0 1 2",
      "A 0 1",     ",A 0 1 2",  "A 0 1 2x",   "A 128 0 1", "A 0 1.0 2",    "'A 0 1 2",
      "A 0'1 2 3", "A/B 0 1 2", "A 0 1 1000", "A 0 1 -",
  };
  for (const char* line : int_lines) {
    std::vector<std::int8_t> row;
    EXPECT_FALSE(fast(line, layout(2, 3), row)) << line;
  }
  // Nine codes wanted: eight, a tenth, or a bad one inside a run of one-digit codes.
  for (const char* line : {"A 0 1 2 1 2 0 1 2", "A 0 1 2 1 2 0 1 2 0 1", "A 0 1 2 1 x 0 1 2 0",
                           "A 0 1 2 1 2,,0 1 2 0"}) {
    std::vector<std::int8_t> row;
    EXPECT_FALSE(fast(line, layout(2, 9), row)) << line;
  }
  const char* real_lines[] = {"A .5 1 2",  "A 1. 1 2", "A 1D0 1 2", "A +1 1 2",   "A nan 1 2",
                              "A inf 1 2", "A 1e 1 2", "A 0x1 1 2", "A 1e999 1 2"};
  for (const char* line : real_lines) {
    std::vector<double> row;
    EXPECT_FALSE(fast(line, layout(3, 3), row)) << line;
  }
}

// Random lines of valid values in every form the two readers share, with random separators:
// wherever the fast reader takes a line, its row is the general reader's row.
TEST(FastGenotypeParse, AgreesWithTheGeneralReaderOnRandomLines) {
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* seps[] = {" ", "  ", "\t", ",", " , ", "\t,"};
  const char* ints[] = {"0", "1", "2", "-1", "+2", "02", "127", "-128", "2*1", "9"};
  const char* reals[] = {"0",
                         "1.5",
                         "-0.25",
                         "2e0",
                         "1.0E-1",
                         "0.1d1",
                         ".5",
                         "3.",
                         "2*0.5",
                         "1.000000000000000000001",
                         "123456789.123456789e-8"};
  int fast_taken = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const int datatype = trial % 2 == 0 ? 2 : 3;
    const std::int32_t nskip = pick(3);
    // Codes: longer lines, mostly one blank and one digit apart, so that runs of one-digit codes
    // start, break and resume anywhere.
    const int nvalues = datatype == 2 ? 14 : 6;
    const RowLayout lay = layout(datatype, nvalues, nskip);
    std::string line = pick(4) == 0 ? "'A 1'" : "A1";
    for (int k = 0; k < nskip; ++k) line += std::string(seps[pick(6)]) + "f" + std::to_string(k);
    for (int j = 0; j < nvalues; ++j) {
      if (datatype == 2) {
        line += pick(4) != 0 ? " " : seps[pick(6)];
        line += pick(4) != 0 ? ints[pick(3)] : ints[pick(10)];
      } else {
        line += seps[pick(6)];
        line += reals[pick(11)];
      }
    }
    if (datatype == 2 && pick(3) == 0) line += seps[pick(6)];
    SCOPED_TRACE(line);
    if (datatype == 2) {
      std::vector<std::int8_t> row;
      if (fast(line, lay, row)) {
        ++fast_taken;
        EXPECT_EQ(row, general<std::int8_t>(line, lay));
      }
    } else {
      std::vector<double> row;
      if (fast(line, lay, row)) {
        ++fast_taken;
        EXPECT_EQ(row, general<double>(line, lay));
      }
    }
  }
  EXPECT_GT(fast_taken, 50);  // the comparison ran on a good share of the lines
}

}  // namespace
}  // namespace gm
