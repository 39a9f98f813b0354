// The console reports of matrices: the corner blocks of G.

#include "output/console_reports.hpp"

#include <gtest/gtest.h>

namespace gm {
namespace {

// Column c of row r holds r + 1 + (c + 1) / 100, with a few values at the edges of F8.4.
Matrix sample_g(std::int64_t n) {
  Matrix g(n, n);
  for (std::int64_t r = 0; r < n; ++r) {
    for (std::int64_t c = 0; c < n; ++c) g(r, c) = (r + 1) + (c + 1) / 100.0;
  }
  return g;
}

TEST(ConsoleReports, BlockPrintOfSevenAnimals) {
  Matrix g = sample_g(7);
  g(0, 0) = 1000.0;
  g(0, 1) = -100.0;
  g(1, 0) = 999.99994;
  g(1, 1) = -99.99994;
  g(6, 6) = -0.5;
  Console console = Console::to_string();
  print_g_blocks(g, console);
  EXPECT_EQ(console.captured(),
            " G-matrix relationship between first 5 animal and last 5 animals\n"
            "****************  1.0300  1.0400  1.0500\n"
            "999.9999-99.9999  2.0300  2.0400  2.0500\n"
            "  3.0100  3.0200  3.0300  3.0400  3.0500\n"
            "  4.0100  4.0200  4.0300  4.0400  4.0500\n"
            "  5.0100  5.0200  5.0300  5.0400  5.0500\n"
            " \n"
            "  3.0300  3.0400  3.0500  3.0600  3.0700\n"
            "  4.0300  4.0400  4.0500  4.0600  4.0700\n"
            "  5.0300  5.0400  5.0500  5.0600  5.0700\n"
            "  6.0300  6.0400  6.0500  6.0600  6.0700\n"
            "  7.0300  7.0400  7.0500  7.0600 -0.5000\n");
}

// Fewer than five animals: both blocks are the whole of G.
TEST(ConsoleReports, BlockPrintOfThreeAnimals) {
  Console console = Console::to_string();
  print_g_blocks(sample_g(3), console);
  const std::string block =
      "  1.0100  1.0200  1.0300\n"
      "  2.0100  2.0200  2.0300\n"
      "  3.0100  3.0200  3.0300\n";
  EXPECT_EQ(
      console.captured(),
      " G-matrix relationship between first 5 animal and last 5 animals\n" + block + " \n" + block);
}

}  // namespace
}  // namespace gm
