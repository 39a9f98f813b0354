#pragma once
// Collective steps on a distributed matrix that every process takes together: blocks and the
// diagonal gathered on every process, sums over it, the status of a ScaLAPACK call agreed on, and
// the bound on the smallest eigenvalue of a factor.

#include <cstdint>
#include <vector>

#include "genomic/adjust_g.hpp"
#include "linalg/matrix.hpp"
#include "mpi/dist_matrix.hpp"
#include "mpi/process_grid.hpp"

namespace gm {

// The k x k block of m at global rows and columns first .. first + k - 1, on every process.
Matrix gather_block(const DistMatrix& m, const ProcessGrid& grid, std::int64_t first,
                    std::int64_t k);

// The diagonal of m on every process.
std::vector<double> diagonal(const DistMatrix& m, const ProcessGrid& grid);

// The means of a symmetric matrix over the rows and columns rows (all when empty), as block_means
// gives them for a whole matrix; diag is its diagonal.
BlockMeans distributed_means(const DistMatrix& m, const std::vector<double>& diag,
                             const std::vector<std::int64_t>& rows, const ProcessGrid& grid);

// The elements of m below 0.0.
std::int64_t distributed_negatives(const DistMatrix& m, const ProcessGrid& grid);

// Row r of a symmetric m read from its lower triangle (the diagonal element as held), on every
// process.
std::vector<double> lower_row(const DistMatrix& m, const ProcessGrid& grid, std::int64_t r);

// Reorders the rows and columns of m together: row and column k become those that were order[k]
// (a permutation of 0 .. n - 1), in place, by at most n - 1 exchanges of two rows and of the same
// two columns (PBLAS pdswap), with no copy of m.
void permute_symmetric(DistMatrix& m, const std::vector<std::int64_t>& order);

// The first positive LAPACK status over every process (0 when none); throws on a wrong argument.
int agreed_status(int info, const ProcessGrid& grid);

// smallest_eigenvalue_bound of the upper factor held in g, on every process: the same steps of
// inverse iteration from the same start vector as the one-process run.
double distributed_eigenvalue_bound(const DistMatrix& g, const ProcessGrid& grid);

}  // namespace gm
