#pragma once
// G = M M' from an exact 8-bit integer product, for genotype classes (datatypes 1 and 2, and
// expected genotypes that are all 0, 1, 2 or missing) with one column factor f for every marker.
// With x the class (missing as 0), e = 2p the value a missing genotype takes and cc = 2c the
// centring, each block of markers adds to element (i, k)
//   sum_j (x_ij - cc_j)(x_kj - cc_j) = X X'(i,k) - u_i - u_k,  u_i = sum_j x_ij cc_j - q / 2,
//   q = sum_j cc_j^2,
// plus the terms of the missing genotypes, e_j (x_kj - cc_j) for each j that i misses (and the
// other way round) and e_j^2 for each j both miss; the diagonal has its missing genotypes in its
// own u. X X' is exact in 32-bit integers; u is held as a part on a grid of 2^-32, which keeps
// X X' - u_i - u_k exact in double, and a small remainder, so each block adds its centred sum with
// one rounding: no sum of large terms whose low bits are lost. At the end the row factors r(i) f
// are applied with one rounding. X X' is formed on the upper block triangle only, a panel of rows
// at a time straight into G (a 32-bit panel beside it, never a 32-bit n x n matrix); the lower
// triangle holds missing terms until the final pass. The sums do not depend on the number of
// threads.

#include <vector>

#include "input/genotype_store.hpp"
#include "linalg/matrix.hpp"
#include "linalg/part_rows.hpp"
#include "markers/marker_matrix.hpp"

namespace gm {

// Genotype classes, the same column factor for every marker, and at most a fifth of the genotypes
// missing (beyond that the missing terms cost more than the double product).
bool integer_product_applies(const GenotypeStore& store, const MarkerScaling& ms);

// Adds M M' into g (n x n, zero), both triangles. Requires integer_product_applies.
void integer_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g);
// The same into n x n elements at g (leading dimension n), zero on entry.
void integer_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, double* g);

// The elements of span of rows rows of the same M M', for a run split into parts: each element is
// the same sum in the same order as integer_genomic_product makes it, so the parts give exactly the
// one-process G. out is c x rows.size() for the c columns span_columns(rows, n, span), zero on
// entry: its column i - rows.first is row i at those columns. diag receives the whole diagonal of
// M M', made the same way.
void integer_genomic_rows(const GenotypeStore& store, const MarkerScaling& ms, RowRange rows,
                          RowSpan span, Matrix& out, std::vector<double>& diag);

// A share of G's elements, as a process of a distributed run holds them: the element (rows[a],
// cols[b]) at out[a + b * ld], rows and cols ascending (global animal indices).
struct ProductShare {
  const std::vector<std::int64_t>& rows;
  const std::vector<std::int64_t>& cols;
  double* out;
  std::int64_t ld;
};

// The sums that integer_genomic_product holds at the share's positions before its final pass (out
// zero on entry): above the diagonal the centred X X' and the missing terms of the column's
// animal, on it the whole centred sum, below it the missing terms of the column's animal and those
// of the genotypes both animals miss. The cross products are formed only for the elements on and
// above the diagonal. Requires integer_product_applies.
void integer_product_sums(const GenotypeStore& store, const MarkerScaling& ms,
                          const ProductShare& share);

// The final pass on the share's elements on and above the diagonal, once each holds its sum plus
// that of its mirror element below the diagonal: the row factors, applied with the bits of
// integer_genomic_product. The elements below the diagonal are left alone.
void integer_product_scale(const MarkerScaling& ms, const ProductShare& share);

// Rows per panel of the integer product: the 32-bit panel of X X' takes at most about 64 MB.
std::int64_t integer_panel_rows(std::int64_t nanimals);

// Markers per block of the integer product: the block of classes takes the bytes of the double
// path's block of M.
std::int32_t integer_block_columns(std::int64_t nanimals);

}  // namespace gm
