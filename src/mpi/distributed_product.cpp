#include "mpi/distributed_product.hpp"

#include <algorithm>
#include <vector>

#include "genomic/integer_product.hpp"
#include "mpi/scalapack.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// The double product: pdsyrk over blocks of M's columns, each process filling only its part of
// each block from the genotype store, then the mirror of the upper triangle.
void double_distributed_product(const GenotypeStore& store, const MarkerScaling& ms,
                                const ProcessGrid& grid, DistMatrix& g) {
  const std::int64_t n = store.nanimals;
  const int nb = g.nb();
  const std::int32_t nloci = ms.nloci();
  // Blocks of M's columns: kb on each grid column, so that every process fills its share.
  const int kb = std::max(16, 256 / grid.npcol());
  const std::int32_t width = kb * grid.npcol();
  const std::vector<std::int64_t> rows = g.global_rows();
  const int order = static_cast<int>(n);
  const int zero = 0, one_i = 1;
  const int lld = static_cast<int>(g.lld());
  std::vector<double> part =
      allocate("xmk", [&] { return std::vector<double>(static_cast<std::size_t>(g.lld() * kb)); });
  for (std::int32_t j0 = 0; j0 < nloci; j0 += width) {
    const int b = std::min(width, nloci - j0);
    // This process's columns of the block: the kb from mycol * kb on.
    const int c0 = grid.mycol() * kb;
    const int mine = std::clamp(b - c0, 0, kb);
    if (mine > 0 && !rows.empty()) {
      fill_m_rows_block(store, ms, rows, j0 + c0, mine, part.data(), g.lld());
    }
    int desc[9];
    int info = 0;
    const int ictxt = grid.context();
    descinit_(desc, &order, &b, &nb, &kb, &zero, &zero, &ictxt, &lld, &info);
    const double alpha = 1.0, beta = j0 == 0 ? 0.0 : 1.0;
    pdsyrk_("U", "N", &order, &b, &alpha, part.data(), &one_i, &one_i, desc, &beta, g.data(),
            &one_i, &one_i, g.desc());
  }
  g.mirror_upper();
}

// Each element above the diagonal takes the sum held at its mirror element below it, as the final
// pass of the one-process product adds them (one addition, upper + lower): the parts outside the
// diagonal blocks by one distributed transpose-and-add per block row, those inside the diagonal
// blocks (each held whole by one process) in place.
void add_lower_to_upper(DistMatrix& g) {
  const int order = static_cast<int>(g.n());
  const int nb = g.nb();
  const double one = 1.0;
  for (int r0 = 0; r0 < order; r0 += nb) {
    const int h = std::min(nb, order - r0);
    const int rest = order - r0 - h;
    if (rest <= 0) continue;
    const int ia = r0 + h + 1, ja = r0 + 1;  // the lower part: rest x h
    const int ic = r0 + 1, jc = r0 + h + 1;  // the upper part: h x rest
    pdtran_(&h, &rest, &one, g.data(), &ia, &ja, g.desc(), &one, g.data(), &ic, &jc, g.desc());
  }
  for (std::int64_t j = 0; j < g.local_cols(); ++j) {
    const std::int64_t gj = g.global_col(j);
    for (std::int64_t i = 0; i < g.local_rows(); ++i) {
      const std::int64_t gi = g.global_row(i);
      if (gi / nb != gj / nb || gi >= gj) continue;
      const std::int64_t d = gj - gi;  // the mirror (gj, gi) lies d rows down, d columns left
      g.local(i, j) = g.local(i, j) + g.local(i + d, j - d);
    }
  }
}

}  // namespace

void distributed_genomic_product(const GenotypeStore& store, const MarkerScaling& ms,
                                 const ProcessGrid& grid, DistMatrix& g) {
  if (g.n() == 0 || ms.nloci() == 0) return;
  if (!integer_product_applies(store, ms)) return double_distributed_product(store, ms, grid, g);
  const std::vector<std::int64_t> rows = g.global_rows();
  const std::vector<std::int64_t> cols = g.global_cols();
  const ProductShare share{rows, cols, g.data(), g.lld()};
  // One process holds the whole matrix, laid out as the one-process run lays it.
  if (grid.size() == 1) return integer_genomic_product(store, ms, g.data());
  integer_product_sums(store, ms, share);
  add_lower_to_upper(g);
  integer_product_scale(ms, share);
  g.mirror_upper();
}

}  // namespace gm
