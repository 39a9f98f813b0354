#pragma once
// Cholesky factorisation, log-determinant and inverse of a symmetric positive-definite matrix, in
// its own store: the factor and the inverse overwrite it.

#include <cstdint>

#include "linalg/matrix.hpp"

namespace gm {

// dpotrf on the upper triangle; returns LAPACK's status (0, or k > 0 when the leading minor of
// order k is not positive definite).
int cholesky_factor(Matrix& a);

// Whether a factorised G is singular to working precision (the rule and its derivation are in
// cholesky.cpp). The whole run and the distributed run take the same steps: the mean of G's
// diagonal before the factorisation, then kInverseIterations steps of inverse iteration from the
// vector of eigen_start, whose last Rayleigh quotient is compared with singular_limit.
inline constexpr int kInverseIterations = 2;
// Entry i (from 0) of the start vector: every entry positive, so that it meets the vector of ones
// (G 1 = 0 for centred genotypes), and no two alike, so that it meets e_i - e_j (two animals with
// the same genotypes).
double eigen_start(std::int64_t i);
// An upper bound on the smallest eigenvalue of A = U'U from its upper factor U: the Rayleigh
// quotient y'Ay / y'y = x'y / y'y of y = A^-1 x after the steps of inverse iteration (+infinity for
// an empty matrix, 0.0 when a step overflows).
double smallest_eigenvalue_bound(const Matrix& factor);
// The smallest eigenvalue below which a factorised G of n animals, whose diagonal had the mean
// mean_diagonal, is singular to working precision.
double singular_limit(std::int64_t n, double mean_diagonal);
// The constant of singular_limit: how many times n eps times the mean diagonal.
inline constexpr double kSingularFactor = 1e4;
// The mean of the diagonal (0 for an empty matrix).
double mean_diagonal(const Matrix& a);
// 2 x sum of log of the factor's diagonal (0 for an empty matrix).
double log_determinant_from_factor(const Matrix& factor);
// dpotri from the upper factor; returns LAPACK's status.
int cholesky_inverse(Matrix& factor);
// Copies the upper triangle into the lower one.
void fill_lower_from_upper(Matrix& a);

// C (upper triangle) = beta * C + A A' with A of n rows and k columns (dsyrk, "U", "N").
void syrk_upper(const double* a, int n, int k, double beta, Matrix& c);

// c (m x p, leading dimension ldc) = beta c + a b' with a m x k and b p x k, both with leading
// dimension lda.
void gemm_nt(const double* a, int m, const double* b, int p, int k, int lda, double beta, double* c,
             int ldc);

}  // namespace gm
