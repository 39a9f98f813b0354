/*
 * Formats the console reports with fixed-width fields: the corner blocks as rows of F8.4 fields,
 * eight columns each, and the statistics as a label padded to 46 or 60 columns followed by the
 * number. print_g_blocks cuts both corners out of a whole G, while print_g_corners prints blocks
 * already cut out, so both give the same lines.
 */
#include "output/console_reports.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "support/fortran_edit.hpp"
#include "support/padded.hpp"

namespace gm {

void print_g_blocks(const Matrix& g, Console& console) {
  const std::int64_t n = g.rows();
  // With fewer than 5 animals the two blocks overlap: n = 3 gives k = 3, and both print_rows(0)
  // and print_rows(n - k) show the whole matrix.
  const std::int64_t k = std::min<std::int64_t>(5, n);
  auto print_rows = [&](std::int64_t first) {
    for (std::int64_t r = first; r < first + k; ++r) {
      // A blank line of 8k characters, each value written into its own 8-character slot; k = 5
      // gives 40 characters.
      std::string line(static_cast<std::size_t>(8 * k), ' ');
      for (std::int64_t c = 0; c < k; ++c) put_f_edit(line.data() + 8 * c, g(r, first + c), 8, 4);
      console.raw(line);
    }
  };
  console.line("G-matrix relationship between first 5 animal and last 5 animals");
  print_rows(0);
  console.empty();
  print_rows(n - k);
}

void print_g_corners(const Matrix& first, const Matrix& last, Console& console) {
  // Both blocks must be k x k; k is taken from first alone.
  const std::int64_t k = first.rows();
  auto print_rows = [&](const Matrix& block) {
    for (std::int64_t r = 0; r < k; ++r) {
      std::string line(static_cast<std::size_t>(8 * k), ' ');
      for (std::int64_t c = 0; c < k; ++c) put_f_edit(line.data() + 8 * c, block(r, c), 8, 4);
      console.raw(line);
    }
  };
  console.line("G-matrix relationship between first 5 animal and last 5 animals");
  print_rows(first);
  console.empty();
  print_rows(last);
}

void print_regression(const Regression& r, Console& console) {
  auto stat = [&](std::string_view label, double v) {
    // Labels padded to 46 columns, then the real value.
    console.line(Record().text(padded(label, 46)).real(v));
  };
  console.empty();
  stat("mean diagonals of G matrix", r.g.diag);
  stat("mean diagonals of A matrix", r.a.diag);
  stat("mean off-diagonals of G matrix", r.g.offdiag);
  stat("mean off-diagonals of A matrix", r.a.offdiag);
  stat("Adjust factor b (regression)", r.breg);
  stat("Adjust factor a (intercept)", r.aint);
  console.empty();
}

void print_summary(FreqSource source, const RunSummary& sum, std::int64_t negatives, double mdiag,
                   Console& console) {
  auto i32 = [&](std::string_view label, std::int64_t v) {
    // Every count here is printed in the 32-bit integer layout at column 61.
    console.line(Record().text(padded(label, 60)).i32(static_cast<std::int32_t>(v)));
  };
  console.empty();
  i32("number of animal in pedigree file", sum.npdg);
  i32("number of loci in total", sum.nloci0);
  i32("number of loci used", sum.nloci);
  i32("number of animals with genotype", sum.nanimals0);
  i32("number of animals with genotype being used", sum.nanimals);
  // At most one of the two optional lines prints, chosen by source, each in the 64-bit layout.
  if (source == FreqSource::BasePopulation) {
    console.line(Record()
                     .text(padded("number of animals with genotype as base population", 60))
                     .i64(sum.nbase));
  }
  if (source == FreqSource::UserFile) {
    console.line(Record()
                     .text(padded("number of markers in user-provided allele freq file", 60))
                     .i64(sum.mbase));
  }
  console.line(Record().text(padded("Sum of 2pq", 60)).real(sum.sum2pq));
  // A 32-bit count, as every count of the summary; only a G of more than 2^31 negative elements
  // (over 65,000 animals) needs the 64-bit layout.
  if (negatives <= std::numeric_limits<std::int32_t>::max()) {
    i32("number of negative valus in Gmatrix", negatives);
  } else {
    console.line(Record().text(padded("number of negative valus in Gmatrix", 60)).i64(negatives));
  }
  console.line(Record().text(padded("Mean of diagonals", 60)).real(mdiag));
}

void print_rescaling(double diag_one, Console& console) {
  console.empty();
  // The label and value go on one line, preceded by a blank line.
  console.line(Record().text("G-matrix is rescaled so as mean of diagnonals=").real(diag_one));
}

}  // namespace gm
