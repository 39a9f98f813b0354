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
      const ReportContext context{
          .plan = &st.plan.qc,
          .idori = &st.idori,
          .idnum = &st.idnum,
          .markerfile = st.settings.mkfile,
          .pedigreefile = st.plan.read_pedigree ? st.plan.pedigree_file : std::string(),
          .minmaf = st.plan.markers.minmaf,
          .nloci0 = st.map.nloci0(),
          .nloci = st.mfreq.nloci};
      write_outputs(st.outputs, {.kind = MatrixKind::QcReport, .text = [&](std::string& out) {
                                   qc_report_html(st.qc, context, out);
                                 }});
    }
  });
}

}  // namespace gm
