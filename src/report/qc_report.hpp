#pragma once
// The quality-control report: one self-contained HTML page with inline SVG plots and the tables of
// what quality control found.

#include <cstdint>
#include <string>
#include <vector>

#include "config/run_plan.hpp"
#include "qc/qc_results.hpp"

namespace gm {

// What the report shows besides the findings: the run's limits and the names of rows and markers.
struct ReportContext {
  const QcPlan* plan = nullptr;
  const std::vector<std::string>* idori = nullptr;  // marker-file ID of each row of G
  const std::vector<std::int64_t>* idnum = nullptr;  // new ID of each row of G
};

// Appends the whole HTML page.
void qc_report_html(const QcResults& qc, const ReportContext& context, std::string& out);

}  // namespace gm
