#pragma once
// G = M M' by symmetric rank-k updates over blocks of M's columns, filled straight from the
// genotype store, and the mirror of the upper triangle: half the work of a general product and an
// exactly symmetric G.

#include "input/genotype_store.hpp"
#include "linalg/matrix.hpp"
#include "markers/marker_matrix.hpp"

namespace gm {

// The number of M columns per block: a few hundred, fewer when n is so large that the block
// buffer would pass about 256 MB.
std::int32_t product_block_columns(std::int64_t nanimals);

// Adds M M' (upper triangle) into g, which must be n x n and zero; then mirrors it.
void genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g);

}  // namespace gm
