#include "report/qc_report.hpp"

namespace gm {

void qc_report_html(const QcResults&, const ReportContext&, std::string&) {}

}  // namespace gm
