#pragma once
// The inverse of A22 (the pedigree block of the genotyped animals) without A22: the Schur
// complement A22-inverse = A^22 - A^21 (A^11)^-1 A^12 of the sparse A-inverse of the pedigree
// pruned to the genotyped animals and their ancestors, 1 the ancestors that are not genotyped and
// 2 the genotyped animals. With L L' = P A^11 P' (a sparse Cholesky factor) and
// W = L^-1 P A^12, A22-inverse = A^22 - W'W. A column of W is one sparse triangular solve, nonzero
// only along the elimination tree above its few nonzeros, so W is held sparse; its rows shared by
// many genotyped animals (near the tree's root) are held dense, in contiguous loops. The work
// grows with n_g^2 times the rows of W, not with n_g^3, and A22-inverse can be made a block of
// columns at a time.
//
// log det A22 = log det A + log det A^11 (pruned pedigree): det A-inverse = det A^11 det S with S
// = A22-inverse, so log det A22 = -log det S = log det A^11 - log det A-inverse.

#include <cstdint>
#include <optional>
#include <vector>

#include "linalg/matrix.hpp"
#include "pedigree/ainverse.hpp"
#include "pedigree/ancestry.hpp"
#include "pedigree/pedigree.hpp"

namespace gm {

// The sizes the choice between the dense and the sparse path looks at.
struct A22Sizes {
  std::int64_t ngenotyped = 0;  // used animals
  std::int64_t npruned = 0;     // pedigree animals that are used or ancestors of used ones
};
A22Sizes a22_sizes(const Pedigree& ped, const std::vector<std::int64_t>& idused);

// Which path make takes: the sparse one when its estimated cost is below the dense path's, or
// the sparse one always (tests, benchmarks).
enum class A22Path { Cheaper, Sparse };

// Floating-point operations of each path, those of the sparse one weighted by how much slower
// they run than the dense path's BLAS ones (a22_inverse.cpp tells the measurements).
struct A22Cost {
  double sparse = 0.0, dense = 0.0;
};

class SparseA22Inverse {
 public:
  // A22-inverse of the used animals idused (pedigree IDs; one that is no pedigree animal is an
  // unrelated founder). nullopt, for the dense path to take over: with path Cheaper when the
  // sparse path would cost more (the analysis of the factor and of W's shape tell it before the
  // numbers are made), and when A22 is singular in a way the dense path explains better by name
  // (a used animal listed twice, a Mendelian sampling variance of 0). cost, when given, receives
  // the estimated costs of both paths (zero when the choice was made before).
  static std::optional<SparseA22Inverse> make(const Pedigree& ped,
                                              const std::vector<std::int64_t>& idused,
                                              A22Path path = A22Path::Cheaper,
                                              A22Cost* cost = nullptr);

  std::int64_t n() const { return n_; }
  double log_determinant() const { return logdet_; }  // of A22
  // Columns [c0, c1) of A22-inverse into out (n() rows each, column-major). The values do not
  // depend on the number of threads nor on the block of columns asked for.
  void columns(std::int64_t c0, std::int64_t c1, double* out) const;
  Matrix whole() const;

  // What the solves made: the rows of W held dense, and the elements of the sparse ones.
  std::int64_t dense_rows() const { return wd_.cols(); }
  std::int64_t sparse_elements() const { return static_cast<std::int64_t>(w_col_.size()); }

 private:
  // The A22-inverse of the ancestry an from its A-inverse ai; with estimate_only, only whether the
  // sparse path is the cheaper (engaged, and empty, when it is).
  static std::optional<SparseA22Inverse> build(const Ancestry& an, const AInverse& ai,
                                               bool estimate_only, A22Cost* cost);

  std::int64_t n_ = 0;
  double logdet_ = 0.0;
  // A^22 by columns, both triangles.
  std::vector<std::int64_t> a22_start_;
  std::vector<std::int32_t> a22_row_;
  std::vector<double> a22_value_;
  // The sparse rows of W: row k holds the columns w_col_ (ascending) and values
  // w_value_ [w_start_[k], w_start_[k + 1]).
  std::vector<std::int64_t> w_start_;
  std::vector<std::int32_t> w_col_;
  std::vector<double> w_value_;
  // The dense rows of W, transposed: n() x rows, column-major.
  Matrix wd_;
};

}  // namespace gm
