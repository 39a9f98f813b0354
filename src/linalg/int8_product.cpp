#include "linalg/int8_product.hpp"

#include <oneapi/dnnl/dnnl.h>

#include <string>

#include "support/error.hpp"

namespace gm {

void int8_cross_product(const std::uint8_t* x, std::int64_t ldx, std::int64_t ncols,
                        std::int64_t k0, std::int64_t m, std::int64_t i0, std::int64_t p,
                        std::int32_t* c) {
  if (m == 0 || p == 0) return;
  // oneDNN is row-major: the column-major X is the row-major X' (ncols x n), so the rows k of X
  // are op(A) = (X')' and the rows i are B = X' directly. Codes below 128 read the same as u8 and
  // s8, and alpha 1, beta 0 and no offsets keep the sums in integers.
  const std::int32_t zero_offset = 0;
  const dnnl_status_t status = dnnl_gemm_u8s8s32('T', 'N', 'F', m, p, ncols, 1.0f, x + k0, ldx, 0,
                                                 reinterpret_cast<const std::int8_t*>(x + i0), ldx,
                                                 0, 0.0f, c, p, &zero_offset);
  if (status != dnnl_success) {
    throw Error(ErrorKind::Allocation,
                "the 8-bit integer product of " + std::to_string(m) + " x " + std::to_string(p) +
                    " genotype rows over " + std::to_string(ncols) +
                    " markers failed (oneDNN status " + std::to_string(static_cast<int>(status)) +
                    "); set \"$THREADS\" lower or free memory");
  }
}

}  // namespace gm
