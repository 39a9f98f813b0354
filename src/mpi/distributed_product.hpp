#pragma once
// G = M M' in the block-cyclic layout, each process making the elements it holds.

#include "input/genotype_store.hpp"
#include "markers/marker_matrix.hpp"
#include "mpi/dist_matrix.hpp"
#include "mpi/process_grid.hpp"

namespace gm {

// Fills every local element of g (zero on entry, both triangles) with M M'. Where the exact
// integer product applies, each process forms the elements on and above the diagonal of its own
// blocks from the genotype classes, and every element has the bits of the one-process
// genomic_product; otherwise G comes from pdsyrk over blocks of M's columns.
void distributed_genomic_product(const GenotypeStore& store, const MarkerScaling& ms,
                                 const ProcessGrid& grid, DistMatrix& g);

}  // namespace gm
