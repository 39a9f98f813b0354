/*
 * Carries out the pedigree steps of a whole run. It warns about genotyped animals missing from the
 * pedigree and picks the base-population rows when scaling uses them. It then has the layout build
 * and write A11 with its statistics, and computes and writes the sparse inverse of A through the
 * layout's writer callback.
 */
#include "app/pedigree_phase.hpp"

#include "markers/allele_table.hpp"
#include "pedigree/ainverse.hpp"
#include "support/cpu_clock.hpp"
#include "support/padded.hpp"

namespace gm {

void warn_outside_pedigree(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                           Console& console) {
  const std::int64_t outside = count_missing_from_pedigree(ped, idused);
  // The warning appears only when at least one genotyped animal is missing from the pedigree.
  if (outside > 0) {
    console.warning(
        Record()
            .text(
                "warning: genotyped animals not in the pedigree file, taken as unrelated founders:")
            .i64(outside));
  }
}

std::vector<std::int64_t> scaling_base_rows(const std::vector<std::int64_t>& idused,
                                            const std::vector<std::int64_t>& idbase,
                                            Console& console) {
  std::vector<std::int64_t> rows = base_rows(idused, idbase);
  const auto found = static_cast<std::int64_t>(rows.size());
  // IDs that match no used animal, or that repeat, are dropped by base_rows. For example, 10 base
  // IDs of which 8 are found give a warning with 8.
  if (found != static_cast<std::int64_t>(idbase.size())) {
    console.warning(Record()
                        .text("warning: base-population IDs that are no used animal or repeat are "
                              "ignored; base animals found:")
                        .i64(found));
  }
  return rows;
}

const std::vector<std::int64_t>& regression_rows(const RunState& st) {
  // The static empty vector stands for all rows and stays valid as a returned reference.
  static const std::vector<std::int64_t> all;
  return st.plan.adjust.agscale == AgScale::BasePopulation ? st.base_rows : all;
}

void pedigree_phase(RunState& st, GLayout& layout, Console& console) {
  const double start = cpu_seconds();
  const std::vector<std::int64_t>& idused = st.ids.idused;
  warn_outside_pedigree(st.pedigree, idused, console);
  if (st.plan.adjust.agscale == AgScale::BasePopulation) {
    st.base_rows = scaling_base_rows(idused, st.idbase, console);
  }
  // make_a11 receives the regression rows, so the means it returns are over the base block or over
  // the whole A11.
  st.astats = layout.make_a11(st, regression_rows(st));
  layout.write(st, {.kind = MatrixKind::A11, .ids = &idused}, Held::A11);
  console.timing("Time used for A-matrix = ", cpu_seconds() - start);
}

void ainverse_phase(RunState& st, GLayout& layout, Console& console) {
  // All of the inverse's work, including its timing, runs inside the callback passed to
  // layout.on_writer.
  layout.on_writer([&] {
    const double start = cpu_seconds();
    const PedigreeAInverse p = pedigree_ainverse(st.pedigree);
    console.line(Record()
                     .text(padded("Sparse inverse of A: animals, nonzero elements (lower)", 60))
                     .i64(static_cast<std::int64_t>(p.ids.size()))
                     .i64(p.ainv.lower.nnz()));
    // The output gets the pedigree IDs of the inverse, the log-determinant of A and the lower
    // triangle of the sparse inverse.
    write_outputs(st.outputs, {.kind = MatrixKind::AInverse,
                               .ids = &p.ids,
                               .ldet = p.ainv.logdet_a(),
                               .sparse = &p.ainv.lower});
    console.timing("Time used for sparse inverse of A", cpu_seconds() - start);
  });
}

}  // namespace gm
