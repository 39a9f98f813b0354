#pragma once
// The reports of the console log that show a matrix or the statistics of a run: the corner blocks
// of G, the regression of G on A, the run summary, the rescaling line.

#include <cstdint>

#include "config/run_plan.hpp"
#include "genomic/adjust_g.hpp"
#include "linalg/matrix.hpp"
#include "support/console.hpp"

namespace gm {

// The counts and sums the run summary reports.
struct RunSummary {
  std::int32_t npdg = 0;
  std::int32_t nloci0 = 0;
  std::int32_t nloci = 0;
  std::int64_t nanimals0 = 0;
  std::int64_t nanimals = 0;
  std::int64_t nbase = 0;
  std::int64_t mbase = 0;
  double sum2pq = 0.0;
};

// "G-matrix relationship between first 5 animal and last 5 animals" and the two blocks.
void print_g_blocks(const Matrix& g, Console& console);

// The same lines from the two corner blocks alone (k x k, k = min(5, n)): first holds G's first k
// rows and columns, last its last k.
void print_g_corners(const Matrix& first, const Matrix& last, Console& console);

void print_regression(const Regression& r, Console& console);

// The summary lines; source selects the optional base-population or user-file line.
void print_summary(FreqSource source, const RunSummary& sum, std::int64_t negatives, double mdiag,
                   Console& console);

void print_rescaling(double diag_one, Console& console);

}  // namespace gm
