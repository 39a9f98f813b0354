#pragma once
// G = M M' in the block-cyclic layout, each process making its own blocks.

#include "input/genotype_store.hpp"
#include "markers/marker_matrix.hpp"
#include "mpi/dist_matrix.hpp"
#include "mpi/process_grid.hpp"

namespace gm {

// Fills every local element of g (zero on entry, both triangles) with M M'.
void distributed_genomic_product(const GenotypeStore& store, const MarkerScaling& ms,
                                 const ProcessGrid& grid, DistMatrix& g);

}  // namespace gm
