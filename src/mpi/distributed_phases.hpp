#pragma once
// The phases of the distributed run that work on G (and A11) in the block-cyclic layout: each
// prints the lines and writes the files of its one-process model in src/app/.

#include <cstdint>
#include <vector>

#include "app/run_state.hpp"
#include "mpi/dist_matrix.hpp"
#include "mpi/process_grid.hpp"
#include "output/console_reports.hpp"
#include "textio/console.hpp"

namespace gm {

// A11 for the blend or the regression, made for each process's columns, and its files; the A
// file (the dense A of the whole pedigree) is made and written on the root alone.
struct DistPedigree {
  DistMatrix a11;
  std::vector<std::int64_t> base_rows;
};
DistPedigree distributed_pedigree_phase(RunState& st, const ProcessGrid& grid, int nb,
                                        Console& console);

// G = M M' by pdsyrk over blocks of M's columns, each process filling only its part of each block
// from the genotype store; the corner lines and the M file (from the root).
DistMatrix distributed_product_phase(RunState& st, const ProcessGrid& grid, int nb,
                                     Console& console);

// The adjustments of G with statistics summed over every process.
void distributed_adjust_phase(DistMatrix& g, const RunPlan& plan, const DistPedigree* ped,
                              const RunSummary& summary, const ProcessGrid& grid, Console& console);

// Cholesky factor (pdpotrf), log-determinant, inverse (pdpotri) and the inverse files.
void distributed_inverse_phase(DistMatrix& g, RunState& st, const ProcessGrid& grid,
                               Console& console);

}  // namespace gm
