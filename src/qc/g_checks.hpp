#pragma once
// The checks of G as the product makes it: its diagonal and the animals far from its mean, pairs
// whose correlation G_ij / sqrt(G_ii G_jj) is so high that they may be one animal under two IDs
// (clones and identical twins are legitimate, so they are only reported), the spread of the
// off-diagonal elements, G against A22 over the same animals, and the first two principal
// components of G.
//
// Every pass reads the upper triangle only (column j, rows 0 .. j: contiguous in column-major
// order), so a matrix whose lower triangle is not filled gives the same result. The passes run
// on the program's threads over fixed blocks of columns whose partial sums are added in block
// order: the numbers do not depend on the number of threads.

#include <cstdint>
#include <vector>

#include "input/genotype_store.hpp"
#include "linalg/matrix.hpp"
#include "markers/marker_matrix.hpp"
#include "qc/qc_results.hpp"

namespace gm {

struct GCheckLimits {
  double max_gcorr = 0.95;  // pairs above this correlation are listed
  double gdiag_sd = 4.0;    // diagonals more than this many SDs from the mean are listed
};

// Bins of the histogram of G's off-diagonal elements and cells of each side of the scatter of G
// against A22.
inline constexpr std::int32_t kGHistogramBins = 50;
inline constexpr std::int32_t kScatterCells = 50;
// The scatter of G against A22 keeps the pairs themselves when there are at most this many
// (about 100 animals): few enough for a plot of single points.
inline constexpr std::int64_t kMaxScatterPoints = 5000;
// A22 of the pairs over which G and A22 are correlated.
inline constexpr double kRelatedA22 = 0.02;

// The share of G's diagonal each animal's genotyped markers make: over the used markers, the sum
// of 2pq s^2 (the expected contribution of a marker to a diagonal, s its column factor) at the
// markers the animal is genotyped at, over the sum at all. A missing genotype adds nothing to G,
// so an animal genotyped at 60 % of the markers has about 60 % of its diagonal, and of its
// elements with its duplicate.
std::vector<double> typed_shares(const GenotypeStore& store, const MarkerScaling& ms);

// The diagonal, its outliers, the duplicates, the histogram of the off-diagonals and, when a22 is
// given (A22 of the same animals in the same order), the comparison with A22. The principal
// components are left to top_eigenpairs.
//
// The correlation of a pair is taken over the markers both animals are genotyped at:
// G_ij / sqrt(G_ii t_j G_jj t_i), with t the typed_shares (all 1 when shares is empty), so that a
// duplicate sample with many missing genotypes still comes near 1 (without it, a sample genotyped
// at 60 % of the markers reaches only about sqrt(0.6) = 0.77 with its duplicate).
GCheckStats g_checks(const Matrix& g, const Matrix* a22, const GCheckLimits& limits,
                     const std::vector<double>& shares = {});

// The k largest eigenvalues of the symmetric matrix g (upper triangle read) in decreasing order
// and their eigenvectors (unit length, each with its largest element positive), by the implicitly
// restarted Lanczos method of ARPACK: one product of g with a vector (BLAS dsymv) per Lanczos
// step, no copy of g and no decomposition of order n^3. A matrix of order at most 2k + 1 takes
// LAPACK's dsyev on a copy.
struct EigenOptions {
  std::int32_t nev = 2;
  // Lanczos vectors kept (at most n), and the residual of each pair relative to its eigenvalue:
  // on G of 10,000 animals these took 68 products with G. The eigenvalue's error is of
  // the order of the square of the residual over the gap to the next eigenvalue.
  std::int32_t ncv = 24;
  double tol = 1e-6;
  std::int32_t max_restarts = 300;
};
struct Eigenpairs {
  std::vector<double> values;
  std::vector<std::vector<double>> vectors;
  std::int64_t products = 0;  // products of g with a vector
  bool converged = true;      // false: fewer than nev pairs converged (values then empty)
};
Eigenpairs top_eigenpairs(const Matrix& g, const EigenOptions& options = {});

}  // namespace gm
