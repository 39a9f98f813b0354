/*
 * Writes, on the process that writes files only, whichever of the removed-marker list,
 * removed-animal list and HTML quality-control report the output plan requests, each built from
 * st.qc.
 */
#include "app/phases/qc_phase.hpp"
#include "qc/removed_lists.hpp"
#include "report/qc_report.hpp"

namespace gm {

void qc_output_phase(RunState& st, GLayout& layout, Console&) {
  layout.on_writer([&] {
    if (st.outputs.wants(MatrixKind::QcMarkers)) {
      write_outputs(st.outputs, {.kind = MatrixKind::QcMarkers, .text = [&](std::string& out) {
                                   removed_markers_text(st.qc, out);
                                 }});
    }
    if (st.outputs.wants(MatrixKind::QcAnimals)) {
      write_outputs(st.outputs, {.kind = MatrixKind::QcAnimals, .text = [&](std::string& out) {
                                   removed_animals_text(st.qc, out);
                                 }});
    }
    if (st.outputs.wants(MatrixKind::QcReport)) {
      // Markers are named by their .bim position for a .bed, else by their line of the map file.
      const bool bim = !st.positions.chromosome.empty();
      // The map's lines are used only when there is one per marker name. Otherwise the report gets
      // no map line list and no map file name.
      const bool map_lines = !bim && st.map.line.size() == st.map.mkname.size();
      const ReportContext context{
          .plan = &st.plan.qc,
          .idori = &st.idori,
          .idnum = &st.idnum,
          .markerfile = st.settings.mkfile,
          .pedigreefile = st.plan.read_pedigree ? st.plan.pedigree_file : std::string(),
          .minmaf = st.plan.markers.minmaf,
          .nloci0 = st.map.nloci0(),
          .nloci = st.mfreq.nloci,
          .chromosome = bim ? &st.positions.chromosome : nullptr,
          .position = bim ? &st.positions.position : nullptr,
          .map_line = map_lines ? &st.map.line : nullptr,
          .mapfile = map_lines ? st.settings.mapfile : std::string()};
      write_outputs(st.outputs, {.kind = MatrixKind::QcReport, .text = [&](std::string& out) {
                                   qc_report_html(st.qc, context, out);
                                 }});
    }
  });
}

}  // namespace gm
