#pragma once
// Adjusting G: scaling to A by a regression on means, blending A11 into G, additions to the
// diagonal and to all elements, the run summary, and rescaling of the mean diagonal.

#include <cstdint>
#include <vector>

#include "config/settings.hpp"
#include "linalg/matrix.hpp"
#include "textio/console.hpp"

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

// The pedigree blocks G is scaled to or blended with.
struct PedigreeBlocks {
  Matrix a11;                           // n x n, used-animal order
  std::vector<std::int64_t> base_rows;  // rows of the base animals ("$AGSCALE" 2)
};

// Means of a block of a symmetric matrix over the rows and columns rows (all when empty).
struct BlockMeans {
  double diag = 0.0;
  double offdiag = 0.0;
};
BlockMeans block_means(const Matrix& m, const std::vector<std::int64_t>& rows);

// The regression of G on A: G becomes aint + breg * G with breg = (adiag - aoff) / (gdiag - goff)
// and aint = adiag - gdiag * breg.
struct Regression {
  BlockMeans g, a;
  double breg = 0.0;
  double aint = 0.0;
};
Regression regress_on_a(const Matrix& g, const Matrix& a11, const std::vector<std::int64_t>& rows);

std::int64_t count_negatives(const Matrix& g);

// All adjustments in order, with their console lines, the timing line and
// " G-matrix has been built successfully". ped may be null when no pedigree was read.
void adjust_g(Matrix& g, const Settings& s, const PedigreeBlocks* ped, const RunSummary& summary,
              Console& console);

}  // namespace gm
