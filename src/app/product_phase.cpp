#include "app/product_phase.hpp"

#include "output/console_reports.hpp"
#include "relmat/genomic_product.hpp"
#include "textio/cpu_clock.hpp"

namespace gm {

void product_phase(RunState& st, Console& console) {
  const std::int64_t n = st.store.nanimals;
  st.gmatrix = Matrix(n, n, "gmatrix");
  const double start = cpu_seconds();
  genomic_product(st.store, st.mscale, st.gmatrix);
  print_g_blocks(st.gmatrix, console);
  if (st.outputs.wants(MatrixKind::M)) {
    // M is never held whole: its rows are filled from the genotype store as they are written.
    FilledRows m(n, st.mscale.nloci(),
                 [&](std::int64_t i, double* row) { fill_m_row(st.store, st.mscale, i, row); });
    write_outputs(st.outputs, {.kind = MatrixKind::M, .rows = &m, .ids = &st.store.idnum});
  }
  if (st.outputs.wants(MatrixKind::G, FileLayout::Binary)) {
    st.pairs = PairCounts(st.store, st.mscale);
  }
  console.timing("Time used for calculate MxM'", cpu_seconds() - start);
}

}  // namespace gm
