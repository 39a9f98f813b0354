#pragma once
// The Cholesky factor L L' = P A P' of a sparse symmetric positive-definite matrix A, and the
// solve L y = b for a sparse b. CHOLMOD (SuiteSparse) orders the rows to keep the factor sparse
// (AMD), tells the work and size of the factor before it is made, and factorises; the factor is
// then copied into plain compressed columns and the solves are done here, one sparse right-hand
// side at a time, so that callers run them on the program's own threads and get the same values
// whatever their number.

#include <cstdint>
#include <memory>
#include <vector>

#include "linalg/sparse_lower.hpp"

namespace gm {

class SparseCholesky {
 public:
  // Orders the matrix whose lower triangle is a and analyses its factor (no numbers yet).
  explicit SparseCholesky(const SparseLower& a);
  ~SparseCholesky();
  SparseCholesky(SparseCholesky&&) noexcept;
  SparseCholesky& operator=(SparseCholesky&&) noexcept;

  std::int64_t n() const { return n_; }
  // Row k of P A P' is row order()[k] of A.
  const std::vector<std::int64_t>& order() const { return perm_; }
  // The elimination tree: the parent of column k of L (-1 at a root), parent > k.
  const std::vector<std::int64_t>& parent() const { return parent_; }
  // Elements of each column of L, the diagonal included; their sum, and the floating-point
  // operations of the factorisation, as the analysis tells them.
  const std::vector<std::int64_t>& column_counts() const { return count_; }
  double factor_flops() const { return flops_; }

  // Makes the factor; 0, or the order (from 1) of the first leading minor of P A P' that is not
  // positive definite.
  int factorize();
  // log det A = 2 x the sum of the logs of L's diagonal (after factorize), summed in extended
  // precision, which the second form keeps.
  double log_determinant() const { return static_cast<double>(log_determinant_extended()); }
  long double log_determinant_extended() const;

  // Workspace of one thread for lower_solve.
  struct Work {
    std::vector<double> y;
    std::vector<char> mark;
    std::vector<std::int64_t> reach;
  };
  // The rows of the solution y of L y = b for b nonzero at the rows b_row (in the factor's order):
  // the rows from b's rows up the elimination tree to its root, ascending, into reach.
  void reach(const std::int64_t* b_row, std::int64_t count, Work& w) const;
  // Solves L y = b for b with the values b_value at the rows b_row (in the factor's order,
  // distinct): y's rows (reach) go to y_row, its values there to y_value.
  void lower_solve(const std::int64_t* b_row, const double* b_value, std::int64_t count, Work& w,
                   std::vector<std::int64_t>& y_row, std::vector<double>& y_value) const;

 private:
  struct Cholmod;
  std::unique_ptr<Cholmod> cholmod_;  // the matrix and the analysis, until factorize
  std::int64_t n_ = 0;
  double flops_ = 0.0;
  std::vector<std::int64_t> perm_, parent_, count_;
  std::vector<std::int64_t> start_;  // column j of L: start_[j] .. start_[j + 1], diagonal first
  std::vector<std::int64_t> row_;
  std::vector<double> value_;
};

}  // namespace gm
