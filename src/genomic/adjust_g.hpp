#pragma once
// Adjusting G, in two steps: a plan made from statistics of G before any change (the regression on
// A, the mean diagonal after the additions, the rescaling factor), then an apply step that works on
// any block of rows of G. The statistics come from the whole G, or from M when only a block of G
// is at hand (the diagonal of M M' is the squared row norms of M, the sum of its elements the
// squared norm of M's column sums).

#include <cstdint>
#include <vector>

#include "config/run_plan.hpp"
#include "input/genotype_store.hpp"
#include "linalg/matrix.hpp"
#include "markers/marker_matrix.hpp"

namespace gm {

// The pedigree blocks G is scaled to or blended with.
struct PedigreeBlocks {
  Matrix a11;                           // n x n, used-animal order
  std::vector<std::int64_t> base_rows;  // rows of the base animals ("$AGSCALE" 2)
};

// The rows G is regressed on A over: the base animals with "$AGSCALE" 2, every row otherwise
// (empty). Every layout sums over these, so that all scale G alike.
const std::vector<std::int64_t>& regression_rows(AgScale agscale,
                                                 const std::vector<std::int64_t>& base_rows);
// The animals of the regression block among n rows: with "$AGSCALE" 2 the base animals found,
// which may be none (not every row, as empty rows say elsewhere).
std::int64_t regression_count(AgScale agscale, const std::vector<std::int64_t>& rows,
                              std::int64_t n);
// 1 for each of the n rows that lies in the block of rows (every row when empty).
std::vector<char> regression_members(const std::vector<std::int64_t>& rows, std::int64_t n);

// Means of a block of a symmetric matrix over the rows and columns rows (all when empty).
struct BlockMeans {
  double diag = 0.0;
  double offdiag = 0.0;
};
BlockMeans block_means(const Matrix& m, const std::vector<std::int64_t>& rows);
// The means of a k x k block from the sum of its diagonal and the sum of all its elements. Each
// layout sums in its own order (which fixes the last bits of the values) and shares the rest.
BlockMeans means_from_sums(double diag, double total, std::int64_t k);
// The same, the diagonal summed from diag (the matrix's whole diagonal) over rows in their order
// (every row when empty).
BlockMeans means_from_diagonal(const std::vector<double>& diag, double total,
                               const std::vector<std::int64_t>& rows);

// The regression of G on A: G becomes aint + breg * G with breg = (adiag - aoff) / (gdiag - goff)
// and aint = adiag - gdiag * breg.
struct Regression {
  BlockMeans g, a;
  double breg = 0.0;
  double aint = 0.0;
};
Regression regress_on_a(const Matrix& g, const Matrix& a11, const std::vector<std::int64_t>& rows);
Regression regression_of(const BlockMeans& g, const BlockMeans& a);

std::int64_t count_negatives(const Matrix& g);

// What the plan needs of G = M M' before any adjustment.
struct GStats {
  std::vector<double> diag;  // G(i, i)
  BlockMeans means;          // over the regression rows (only when G is scaled to A)
  std::int64_t negatives = 0;
};
// From the whole G; rows are the rows of the regression (all when empty).
GStats g_stats(const Matrix& g, const AdjustSettings& a, const std::vector<std::int64_t>& rows);
// From M, without G; negatives is not known there and stays 0.
GStats g_stats_from_m(const GenotypeStore& store, const MarkerScaling& ms, const AdjustSettings& a,
                      const std::vector<std::int64_t>& rows);

struct AdjustPlan {
  AdjustSettings steps;
  Regression regression;  // when steps.agscale is not None
  double mdiag = 0.0;     // mean diagonal after the regression, blend and additions
  double factor = 1.0;    // rescaling factor diag_one / mdiag (when steps.rescale)
};

// Throws a Degenerate error when G cannot be scaled to A. ped may be null when no pedigree was
// read (then no step may need it).
AdjustPlan plan_adjustments(const AdjustSettings& a, const GStats& stats,
                            const PedigreeBlocks* ped);

// What the plan needs of A11 when A11 is not held whole (the distributed run): its diagonal (for
// the blend) and its means over the regression rows (when G is scaled to A).
struct AStats {
  std::vector<double> diag;
  BlockMeans means;
  std::int64_t nrows = 0;  // animals of the regression block
};
// What the plan needs of a whole A11; rows are the rows of the regression (all when empty).
AStats a_stats(const Matrix& a11, const AdjustSettings& a, const std::vector<std::int64_t>& rows);
// The same plan from statistics of A11 in place of A11 itself; a may be null when no step needs A.
AdjustPlan plan_adjustments(const AdjustSettings& a, const GStats& stats, const AStats* astats);
// Throws a Degenerate error when the mean diagonal cannot be rescaled.
void check_rescaling(const AdjustPlan& plan);

// Applies every step to rows row0 .. row0 + nrows - 1 of G, held column-major in block (nrows x n,
// leading dimension ld). Each element goes through the steps in order, so a block gives exactly the
// values the whole G gives.
void apply_adjustments(const AdjustPlan& plan, double* block, std::int64_t ld, std::int64_t row0,
                       std::int64_t nrows, std::int64_t n, const PedigreeBlocks* ped);

// The same steps on any tile of G: rows row0 .. row0 + nrows - 1 and columns col0 .. col0 + ncols
// - 1, held column-major with leading dimension ld; a11 is the same tile of A11 (leading
// dimension a_ld; may be null when no blend is asked for).
void apply_adjustments_tile(const AdjustPlan& plan, double* tile, std::int64_t ld,
                            std::int64_t row0, std::int64_t nrows, std::int64_t col0,
                            std::int64_t ncols, const double* a11, std::int64_t a_ld);

}  // namespace gm
