#pragma once
// G = M M'. The double product: symmetric rank-k updates over blocks of M's columns, filled
// straight from the genotype store, and the mirror of the upper triangle: half the work of a
// general product and an exactly symmetric G. Genotype classes with one column factor take the
// exact integer product instead (integer_product.hpp).

#include "input/genotype_store.hpp"
#include "linalg/matrix.hpp"
#include "linalg/part_rows.hpp"
#include "markers/marker_matrix.hpp"

namespace gm {

// The number of M columns per block: a few hundred, fewer when n is so large that the block
// buffer would pass about 256 MB.
std::int32_t product_block_columns(std::int64_t nanimals);

// Adds M M' into g, which must be n x n and zero: by the exact integer product where it applies
// (integer_product.hpp), else by the double product.
void genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g);

// The double product for every configuration: M M' (upper triangle) added into g, then mirrored.
void double_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g);

// The elements of span of rows rows of M M' into out (c x rows.size() for the c columns
// span_columns(rows, n, span), zero; its column i - rows.first is row i at those columns), and the
// whole diagonal of M M' into diag: for a run split into parts.
// The integer product gives each element exactly as genomic_product does; the double product
// sums in the order of a general matrix product, which agrees with the symmetric one to rounding.
void genomic_rows(const GenotypeStore& store, const MarkerScaling& ms, RowRange rows, RowSpan span,
                  Matrix& out, std::vector<double>& diag);

}  // namespace gm
