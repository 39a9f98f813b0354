#include "mpi/dist_matrix.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "mpi/scalapack.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

int as_int(std::int64_t v, const char* name) {
  if (v > std::numeric_limits<int>::max()) {
    throw Error(ErrorKind::Allocation, std::string(name) + ": order " + std::to_string(v) +
                                           " is beyond what ScaLAPACK indexes");
  }
  return static_cast<int>(v);
}

}  // namespace

int block_size(std::int64_t n, const ProcessGrid& grid) {
  const std::int64_t np = std::max(grid.nprow(), grid.npcol());
  const std::int64_t fits = (n + 2 * np - 1) / (2 * np);
  return static_cast<int>(std::clamp<std::int64_t>(fits, 1, 64));
}

DistMatrix::DistMatrix(const ProcessGrid& grid, std::int64_t n, int nb, const char* name)
    : n_(n),
      nb_(nb),
      nprow_(grid.nprow()),
      npcol_(grid.npcol()),
      myrow_(grid.myrow()),
      mycol_(grid.mycol()) {
  const int order = as_int(n, name);
  const int zero = 0;
  mloc_ = numroc_(&order, &nb_, &myrow_, &zero, &nprow_);
  nloc_ = numroc_(&order, &nb_, &mycol_, &zero, &npcol_);
  lld_ = std::max<std::int64_t>(1, mloc_);
  const int lld = as_int(lld_, name);
  const int ictxt = grid.context();
  int info = 0;
  descinit_(desc_, &order, &order, &nb_, &nb_, &zero, &zero, &ictxt, &lld, &info);
  data_ =
      allocate(name, [&] { return std::vector<double>(static_cast<std::size_t>(lld_ * nloc_)); });
}

std::vector<std::int64_t> DistMatrix::global_rows() const {
  std::vector<std::int64_t> rows(static_cast<std::size_t>(mloc_));
  for (std::int64_t i = 0; i < mloc_; ++i) rows[static_cast<std::size_t>(i)] = global_row(i);
  return rows;
}

std::vector<std::int64_t> DistMatrix::global_cols() const {
  std::vector<std::int64_t> cols(static_cast<std::size_t>(nloc_));
  for (std::int64_t j = 0; j < nloc_; ++j) cols[static_cast<std::size_t>(j)] = global_col(j);
  return cols;
}

std::int64_t DistMatrix::cols_of(int pcol) const {
  const int order = static_cast<int>(n_);
  const int zero = 0;
  return numroc_(&order, &nb_, &pcol, &zero, &npcol_);
}

std::int64_t DistMatrix::cols_before(int pcol, std::int64_t c) const {
  // Whole blocks of this grid column before the block of c, and the part of c's own block.
  const std::int64_t block = c / nb_;
  const std::int64_t cycles = block / npcol_;
  const int owner = static_cast<int>(block % npcol_);
  std::int64_t count = cycles * nb_;
  if (pcol < owner) count += nb_;
  if (pcol == owner) count += c % nb_;
  return std::min(count, cols_of(pcol));
}

void DistMatrix::mirror_upper() {
  const int order = static_cast<int>(n_);
  const double one = 1.0, zero = 0.0;
  // The strict upper part of each block row goes to the block column below the diagonal block,
  // by one distributed transpose per block row (the two parts do not overlap).
  for (int r0 = 0; r0 < order; r0 += nb_) {
    const int h = std::min(nb_, order - r0);
    const int rest = order - r0 - h;
    if (rest <= 0) continue;
    const int ia = r0 + 1, ja = r0 + h + 1;
    const int ic = r0 + h + 1, jc = r0 + 1;
    pdtran_(&rest, &h, &one, data_.data(), &ia, &ja, desc_, &zero, data_.data(), &ic, &jc, desc_);
  }
  // Inside the diagonal blocks, each held whole by one process.
  for (std::int64_t j = 0; j < nloc_; ++j) {
    const std::int64_t gj = global_col(j);
    for (std::int64_t i = 0; i < mloc_; ++i) {
      const std::int64_t gi = global_row(i);
      if (gi / nb_ != gj / nb_ || gi <= gj) continue;
      // The mirror element (gj, gi) is in the same block: same process, local (i - (gi - gj), j +
      // ...).
      local(i, j) = local(i - (gi - gj), j + (gi - gj));
    }
  }
}

}  // namespace gm
