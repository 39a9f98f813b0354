#include "mpi/distributed_product.hpp"

#include <algorithm>

#include "mpi/scalapack.hpp"
#include "support/error.hpp"

namespace gm {

void distributed_genomic_product(const GenotypeStore& store, const MarkerScaling& ms,
                                 const ProcessGrid& grid, DistMatrix& g) {
  const std::int64_t n = g.n();
  const int nb = g.nb();
  const std::int32_t nloci = ms.nloci();
  // pdsyrk over blocks of M's columns: kb on each grid column, so that every process fills its
  // share.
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

}  // namespace gm
