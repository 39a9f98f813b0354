#include "app/phases/product_phase.hpp"

#include "app/phases/pedigree_phase.hpp"
#include "output/console_reports.hpp"
#include "support/cpu_clock.hpp"

namespace gm {

void product_phase(RunState& st, GLayout& layout, Console& console) {
  const double start = cpu_seconds();
  const ProductSource product{.store = st.store, .mscale = st.mscale};
  layout.make_g(product);
  if (const std::optional<GCorners> c = layout.corners()) {
    print_g_corners(c->first, c->last, console);
  }
  if (st.outputs.wants(MatrixKind::M)) {
    // M is never held whole: its rows are filled from the genotype store as they are written.
    layout.on_writer([&] {
      FilledRows m(st.store.nanimals, st.mscale.nloci(),
                   [&](std::int64_t i, double* row) { fill_m_row(st.store, st.mscale, i, row); });
      write_outputs(
          st.outputs,
          {.kind = MatrixKind::M, .rows = &m, .ids = &st.store.idnum, .names = row_names(st)});
    });
  }
  if (st.outputs.wants(MatrixKind::G, FileLayout::Binary) && layout.writer()) {
    st.pairs = PairCounts(st.store, st.mscale);
  }
  // The statistics come now: a layout that holds only some rows of G takes them from M.
  st.gstats = layout.g_stats(product, st.plan.adjust, regression_rows(st));
  console.timing("Time used for calculate MxM'", cpu_seconds() - start);
}

}  // namespace gm
