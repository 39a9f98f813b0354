#include "app/pedigree_phase.hpp"

#include "markers/allele_table.hpp"
#include "textio/cpu_clock.hpp"

namespace gm {

void warn_outside_pedigree(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                           Console& console) {
  const std::int64_t outside = count_missing_from_pedigree(ped, idused);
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
  if (found != static_cast<std::int64_t>(idbase.size())) {
    console.warning(Record()
                        .text("warning: base-population IDs that are no used animal or repeat are "
                              "ignored; base animals found:")
                        .i64(found));
  }
  return rows;
}

PedigreeBlocks pedigree_phase(const RunPlan& plan, OutputPlan& outputs, const Pedigree& ped,
                              const std::vector<std::int64_t>& idused,
                              const std::vector<std::int64_t>& idbase, Console& console) {
  const double start = cpu_seconds();
  PedigreeBlocks blocks;
  warn_outside_pedigree(ped, idused, console);
  if (outputs.wants(MatrixKind::A)) {
    // The dense A of the whole pedigree is built only to be written.
    Matrix a = dense_a(ped);
    write_outputs(outputs, {.kind = MatrixKind::A, .dense = &a, .ids = &ped.animal});
    blocks.a11 = a11_from_dense(a, ped, idused);
  } else {
    blocks.a11 = a11_indirect(ped, idused);
  }
  if (plan.adjust.agscale == AgScale::BasePopulation) {
    blocks.base_rows = scaling_base_rows(idused, idbase, console);
  }
  write_outputs(outputs, {.kind = MatrixKind::A11, .dense = &blocks.a11, .ids = &idused});
  console.timing("Time used for A-matrix = ", cpu_seconds() - start);
  return blocks;
}

}  // namespace gm
