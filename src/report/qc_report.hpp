#pragma once
// The quality-control report: one self-contained HTML page with inline SVG plots and the tables of
// what quality control found. It holds no script and names no other file or address, so it opens
// offline in any browser, and the same record gives the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "config/run_plan.hpp"
#include "qc/qc_results.hpp"

namespace gm {

// What the report shows besides the findings: the run's limits and the names of rows and markers.
struct ReportContext {
  const QcPlan* plan = nullptr;
  const std::vector<std::string>* idori = nullptr;   // marker-file ID of each row of G
  const std::vector<std::int64_t>* idnum = nullptr;  // new ID of each row of G
  std::string markerfile;    // the genotype file, as the parameter file names it
  std::string pedigreefile;  // the pedigree file when the run reads it; else empty
  double minmaf = 0.0;       // markers with a smaller minor allele frequency are not used
  std::int32_t nloci0 = 0;   // markers in the map
  std::int32_t nloci = 0;    // markers used for G
  // Where each map marker is (by map index), for the tables of markers: for a .bed the chromosome
  // and base-pair position of its .bim line, as written there; for text genotypes, whose map file
  // gives no position, the line of the map file (mapfile) that names it. Null when not known.
  const std::vector<std::string>* chromosome = nullptr;
  const std::vector<std::string>* position = nullptr;
  const std::vector<std::int32_t>* map_line = nullptr;
  std::string mapfile;
  // Rows shown of each table; a line below a longer table says how many more there are.
  std::int64_t max_rows = 5000;
};

// Appends the whole HTML page.
void qc_report_html(const QcResults& qc, const ReportContext& context, std::string& out);

}  // namespace gm
