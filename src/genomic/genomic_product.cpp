/*
 * Computes G = M M' by the integer product when integer_product_applies, else in doubles, either
 * whole or as one part's rows. The double paths walk M in blocks of product_block_columns columns
 * filled by fill_m_block. The whole product accumulates syrk_upper updates and then mirrors the
 * upper triangle into the lower. A part instead uses gemm_nt per panel of rows, at that panel's
 * span columns only. In both, the first block scales the target by zero and later blocks add.
 */
#include "genomic/genomic_product.hpp"

#include <algorithm>
#include <vector>

#include "genomic/integer_product.hpp"
#include "linalg/cholesky.hpp"
#include "support/progress.hpp"

namespace gm {

std::int32_t product_block_columns(std::int64_t nanimals) {
  constexpr std::int64_t kMaxBlockBytes = std::int64_t{256} << 20;
  constexpr std::int64_t kPreferred = 512;
  // E.g. n = 100,000 gives 335 columns, n = 10,000 gives 3,355, clamped to 512, and n = 1,000,000
  // gives 268, with a floor of 16.
  const std::int64_t by_memory = kMaxBlockBytes / (8 * std::max<std::int64_t>(nanimals, 1));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(by_memory, 16, kPreferred));
}

void genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g) {
  if (integer_product_applies(store, ms)) return integer_genomic_product(store, ms, g);
  double_genomic_product(store, ms, g);
}

void double_genomic_product(const GenotypeStore& store, const MarkerScaling& ms, Matrix& g) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  // An empty M leaves g as it came.
  if (n == 0 || nloci == 0) return;
  const std::int32_t b = std::min(product_block_columns(n), nloci);
  std::vector<double> block =
      allocate("xmk", [&] { return std::vector<double>(static_cast<std::size_t>(n * b)); });
  Progress progress("computing G = MM'", nloci);
  for (std::int32_t j0 = 0; j0 < nloci; j0 += b) {
    const std::int32_t width = std::min(b, nloci - j0);
    progress.update(j0);
    fill_m_block(store, ms, j0, width, block.data());
    syrk_upper(block.data(), static_cast<int>(n), width, j0 == 0 ? 0.0 : 1.0, g);
  }
  fill_lower_from_upper(g);
}

namespace {

// Rows per panel of a part's double product: each panel is multiplied only by the columns its own
// rows need.
constexpr std::int64_t kPartPanelRows = 256;

void double_genomic_rows(const GenotypeStore& store, const MarkerScaling& ms, RowRange rows,
                         RowSpan span, Matrix& out, std::vector<double>& diag) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  diag.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0 || nloci == 0 || rows.size() == 0) return;
  const std::int32_t b = std::min(product_block_columns(n), nloci);
  std::vector<double> block =
      allocate("xmk", [&] { return std::vector<double>(static_cast<std::size_t>(n * b)); });
  // out holds the columns the whole row range needs; its leading dimension is their count.
  const RowRange held = span_columns(rows, n, span);
  const std::int64_t ld = held.size();
  Progress progress("computing the part's rows of G = MM'", nloci);
  for (std::int32_t j0 = 0; j0 < nloci; j0 += b) {
    const std::int32_t width = std::min(b, nloci - j0);
    progress.update(j0);
    fill_m_block(store, ms, j0, width, block.data());
    for (std::int64_t i0 = rows.first; i0 < rows.end; i0 += kPartPanelRows) {
      const std::int64_t p = std::min(kPartPanelRows, rows.end - i0);
      // Each panel needs only its own span columns, written at their offset from held.first in
      // out.
      const RowRange cols = span_columns({i0, i0 + p}, n, span);
      gemm_nt(block.data() + cols.first, static_cast<int>(cols.size()), block.data() + i0,
              static_cast<int>(p), width, static_cast<int>(n), j0 == 0 ? 0.0 : 1.0,
              out.data() + (cols.first - held.first) + (i0 - rows.first) * ld,
              static_cast<int>(ld));
    }
    for (std::int32_t jj = 0; jj < width; ++jj) {
      const double* col = block.data() + static_cast<std::int64_t>(jj) * n;
      // The diagonal is summed for all n animals, not only the part's rows.
      for (std::int64_t i = 0; i < n; ++i) diag[i] += col[i] * col[i];
    }
  }
}

}  // namespace

void genomic_rows(const GenotypeStore& store, const MarkerScaling& ms, RowRange rows, RowSpan span,
                  Matrix& out, std::vector<double>& diag) {
  if (integer_product_applies(store, ms)) {
    return integer_genomic_rows(store, ms, rows, span, out, diag);
  }
  double_genomic_rows(store, ms, rows, span, out, diag);
}

}  // namespace gm
