#pragma once
// Cholesky factorisation, log-determinant and inverse of a symmetric positive-definite matrix, in
// its own store: the factor and the inverse overwrite it.

#include "linalg/matrix.hpp"

namespace gm {

// dpotrf on the upper triangle; returns LAPACK's status (0, or k > 0 when the leading minor of
// order k is not positive definite).
int cholesky_factor(Matrix& a);
// The 1-norm of a symmetric matrix from its upper triangle (dlansy); taken before the
// factorisation overwrites the matrix.
double symmetric_norm1(const Matrix& a);
// Estimate of the reciprocal 1-norm condition number from the upper factor and the norm of the
// matrix it came from (dpocon); 1.0 for an empty matrix, 0.0 for a zero norm.
double reciprocal_condition(const Matrix& factor, double norm1);
// Below this reciprocal condition number a factorised matrix is singular to working precision:
// its inverse and log-determinant have lost nearly every digit.
inline constexpr double kMinReciprocalCondition = 1e-14;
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
