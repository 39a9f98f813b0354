/*
 * Builds the removed-marker and removed-animal files as space-separated lines under a one-line
 * header, in the order of the QcResults lists, appending to the caller's string.
 */
#include "qc/removed_lists.hpp"

#include "qc/qc_text.hpp"

namespace gm {

namespace {

// A reason as one item of the record: its blanks become underscores ("call rate": "call_rate").
void append_reason(std::string& out, const std::string& reason) {
  // A blank left in the reason would split it into two fields, so a line would no longer match its
  // header's columns.
  for (const char c : reason) out.push_back(c == ' ' ? '_' : c);
}

}  // namespace

void removed_markers_text(const QcResults& qc, std::string& out) {
  out += "marker reason statistic\n";
  for (const RemovedMarker& m : qc.removed_markers) {
    out += m.name;
    out.push_back(' ');
    append_reason(out, m.reason);
    out.push_back(' ');
    // Shortest round-trip text, so the statistic reads back as the same double that failed the
    // limit.
    out += shortest_text(m.statistic);
    out.push_back('\n');
  }
}

void removed_animals_text(const QcResults& qc, std::string& out) {
  out += "id new_id reason statistic\n";
  for (const RemovedAnimal& a : qc.removed_animals) {
    out += a.idori;
    out.push_back(' ');
    out += std::to_string(a.idnew);
    out.push_back(' ');
    append_reason(out, a.reason);
    out.push_back(' ');
    out += shortest_text(a.statistic);
    out.push_back('\n');
  }
}

}  // namespace gm
