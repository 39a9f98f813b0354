#pragma once
// Cholesky factorisation, log-determinant and inverse of a symmetric positive-definite matrix, in
// its own store: the factor and the inverse overwrite it.

#include "linalg/matrix.hpp"

namespace gm {

// dpotrf on the upper triangle; returns LAPACK's status (0, or k > 0 when the leading minor of
// order k is not positive definite).
int cholesky_factor(Matrix& a);
// 2 x sum of log of the factor's diagonal (0 for an empty matrix).
double log_determinant_from_factor(const Matrix& factor);
// dpotri from the upper factor; returns LAPACK's status.
int cholesky_inverse(Matrix& factor);
// Copies the upper triangle into the lower one.
void fill_lower_from_upper(Matrix& a);

// C (upper triangle) = beta * C + A A' with A of n rows and k columns (dsyrk, "U", "N").
void syrk_upper(const double* a, int n, int k, double beta, Matrix& c);

}  // namespace gm
