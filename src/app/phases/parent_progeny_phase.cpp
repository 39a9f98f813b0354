/*
 * Checks genotyped parent-progeny pairs of the pedigree for markers on which parent and offspring
 * carry opposing homozygotes. It logs the counts of pairs and markers over their limits, then
 * keeps the statistics in st.qc. parent_progeny_check finds the animals through pedigree_keys and
 * returns listed pairs by store row. The phase turns those rows into new IDs and names them by
 * marker-file ID. The log lists every flagged pair, but at most 20 flagged markers.
 */
#include <algorithm>

#include "app/phases/genotyped_animals.hpp"
#include "app/phases/pedigree_phase.hpp"
#include "app/phases/qc_phase.hpp"
#include "qc/parent_progeny.hpp"
#include "qc/qc_log_text.hpp"
#include "support/cpu_clock.hpp"
#include "support/padded.hpp"

namespace gm {

namespace {

// Markers listed on the log at most; the report shows them all.
constexpr std::size_t kLoggedMarkers = 20;

// Labels padded to 60 characters keep the numbers of all count lines in one column.
void count_line(Console& console, const std::string& label, std::int64_t v) {
  console.line(Record().text(padded(label, 60)).i64(v));
}

}  // namespace

void parent_progeny_phase(RunState& st, Console& console) {
  const double start = cpu_seconds();
  const QcPlan& q = st.plan.qc;
  // The pedigree finds the genotyped animals by their pedigree IDs; the log and the report name
  // them by marker-file ID and new ID.
  ParentProgenyStats pp =
      parent_progeny_check(st.store, st.mscale, st.map, st.pedigree, pedigree_keys(st),
                           q.max_pp_conflict, q.max_mk_conflict);
  // The check returns store rows, and idnum maps each row to its new ID for the log and the
  // report.
  for (PairConflict& c : pp.listed) {
    c.offspring = st.idnum[static_cast<std::size_t>(c.offspring_row)];
    c.parent = st.idnum[static_cast<std::size_t>(c.parent_row)];
  }
  // A row past the end of idori is printed as "?" instead of being read out of range.
  auto name = [&](std::int64_t row, std::int64_t idnew) {
    const auto r = static_cast<std::size_t>(row);
    return animal_text(r < st.idori.size() ? st.idori[r] : std::string("?"), idnew);
  };
  console.empty();
  console.line("Parent-progeny check: markers with opposing homozygotes in parent and offspring");
  count_line(console, "number of genotyped parent-progeny pairs checked", pp.pairs);
  // pair_rates holds a rate only for pairs sharing a genotyped marker: with 50 pairs and 47 rates,
  // 3 pairs had none.
  const auto without = pp.pairs - static_cast<std::int64_t>(pp.pair_rates.size());
  if (without > 0) count_line(console, "pairs with no marker genotyped in both", without);
  count_line(console, "pairs with a conflict rate above " + short_number(q.max_pp_conflict),
             static_cast<std::int64_t>(pp.listed.size()));
  for (const PairConflict& c : pp.listed) {
    console.line("  " + name(c.offspring_row, c.offspring) + " and its " + c.role + " " +
                 name(c.parent_row, c.parent) + ": " + std::to_string(c.conflicts) +
                 " conflicts in " + std::to_string(c.compared) + " markers, rate " +
                 short_number(c.rate));
  }
  count_line(console, "markers with a conflict rate above " + short_number(q.max_mk_conflict),
             static_cast<std::int64_t>(pp.markers_listed.size()));
  // With 35 markers over the limit, the first 20 are logged and the line below adds "... and 15
  // more markers".
  const std::size_t shown = std::min(kLoggedMarkers, pp.markers_listed.size());
  for (std::size_t k = 0; k < shown; ++k) {
    const MarkerConflict& m = pp.markers_listed[k];
    console.line("  " + m.name + ": " + std::to_string(m.conflicts) + " conflicts in " +
                 std::to_string(m.pairs) + " pairs, rate " + short_number(m.rate));
  }
  if (shown < pp.markers_listed.size()) {
    console.line("  ... and " + std::to_string(pp.markers_listed.size() - shown) +
                 " more markers above the limit");
  }
  // Moved only after the log lines, which read pp; from here on only st.qc.parent_progeny holds
  // the results.
  st.qc.parent_progeny = std::move(pp);
  console.timing("Time used for the parent-progeny check", cpu_seconds() - start);
}

}  // namespace gm
