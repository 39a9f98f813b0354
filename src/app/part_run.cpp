/*
 * Validates and runs one part of a split run. check_part_plan refuses, before any input is read,
 * outputs that need the whole matrix, and refuses a plan that asks for no G file a part writes.
 * run_part_phases identifies the animals, sizes the part's rows and columns from the file layouts
 * asked for, and then runs the pedigree, marker, product, adjust and write phases in turn. Marker
 * data is released between the product and the adjustment.
 */
#include "app/part_run.hpp"

#include <string>
#include <vector>

#include "app/input_phase.hpp"
#include "app/marker_phase.hpp"
#include "app/part_phases.hpp"
#include "app/pedigree_phase.hpp"
#include "textio/error.hpp"

namespace gm {

namespace {

// For index 2 and count 5 this gives "2/5", or "2 of 5" with " of ".
std::string part_name(PartRequest part, const std::string& between = "/") {
  return std::to_string(part.index) + between + std::to_string(part.count);
}

// These three layouts of G are the files a part can write its rows of.
bool part_writes(const OutputRequest& r) {
  return r.matrix == MatrixKind::G &&
         (r.layout == FileLayout::Triangular || r.layout == FileLayout::Binary ||
          r.layout == FileLayout::Positional);
}

// The row span the part's files need: from the diagonal on (the G file), up to it (the binary
// and positional files), or both.
RowSpan span_of(const OutputPlan& outputs) {
  const bool upper = outputs.wants(MatrixKind::G, FileLayout::Triangular);
  const bool lower = outputs.wants(MatrixKind::G, FileLayout::Binary) ||
                     outputs.wants(MatrixKind::G, FileLayout::Positional);
  // When neither kind of file is wanted, the result is Lower.
  if (upper && lower) return RowSpan::Both;
  return upper ? RowSpan::Upper : RowSpan::Lower;
}

}  // namespace

void check_part_plan(const RunPlan& plan, const OutputPlan& outputs, PartRequest part) {
  std::vector<std::string> whole;
  bool any = false;
  // Each request is either a file the part writes, the positional inverse that is not written, or
  // an item added to the list of things that need the whole matrix.
  for (const OutputRequest& r : outputs.requests()) {
    if (part_writes(r)) {
      any = true;
      continue;
    }
    // The positional inverse comes with the positional G, and is written only when the inverse is.
    if (r.matrix == MatrixKind::GInverse && r.layout == FileLayout::Positional && !plan.invert) {
      continue;
    }
    whole.push_back("the file " + r.path);
  }
  if (plan.logdet) whole.push_back("the log-determinant (\"$CAL_DET\" 1)");
  // The Cholesky factor is named only when nothing else is already listed.
  if (plan.factorise && whole.empty()) whole.push_back("the Cholesky factor (\"$OUT_IGMATRIX\")");
  const std::string what = "a part of a split run (--part " + part_name(part) +
                           ") makes the rows of G in its row block only";
  if (!whole.empty()) {
    std::string list;
    // The items are joined with ", ", for example "the file X, the log-determinant (...)".
    for (const std::string& w : whole) list += (list.empty() ? "" : ", ") + w;
    throw Error(ErrorKind::Settings, what + ", and these need the whole matrix: " + list +
                                         "; ask for them in a run without --part");
  }
  if (!any) {
    throw Error(ErrorKind::Settings,
                what + " for the triangular G files, and the parameter file asks for none: "
                       "\"$OUT_GMATRIX\" 1, \"$GCTAFILE\" or \"$ASREMLFILE\"");
  }
}

void run_part_phases(RunState& st, Console& console, PartRequest part) {
  identify_phase(st, console);
  read_small_inputs_phase(st, console);
  const auto n = static_cast<std::int64_t>(st.ids.idused.size());
  // Each part needs at least one row, so for example 5 parts of a G of 3 animals are refused.
  if (part.count > n) {
    throw Error(ErrorKind::Settings, "--part " + part_name(part) + " asks for " +
                                         std::to_string(part.count) + " parts of a G of " +
                                         std::to_string(n) +
                                         " animals; a part holds at least one row of G");
  }
  PartBlock block;
  block.index = part.index;
  block.count = part.count;
  block.span = span_of(st.outputs);
  // The row block depends on the span, and the columns follow from the rows and the span.
  block.rows = part_rows(n, part.count, part.index, block.span);
  block.cols = span_columns(block.rows, n, block.span);
  console.empty();
  // The range is printed 1-based. Since end is exclusive, rows first = 0 and end = 100 print as
  // "rows 1 to 100".
  console.line("Part " + part_name(part, " of ") + ": rows " + std::to_string(block.rows.first + 1) +
               " to " + std::to_string(block.rows.end) + " of " + std::to_string(n));
  // A11 is built before the marker data is read.
  if (st.plan.pedigree) part_pedigree_phase(st, block, console);
  marker_phase(st, console);
  part_product_phase(st, block, console);
  // The summary is taken while the marker store and frequencies are still held. They are released
  // right after, before the adjustments.
  const RunSummary summary = run_summary(st);
  st.store.release();
  st.mfreq.release();
  st.mscale = MarkerScaling();
  part_adjust_phase(st, block, summary, console);
  part_write_phase(st, block, console);
  console.blank();
  console.line("Part " + part_name(part, " of ") + " of G-matrix has been built successfully");
}

}  // namespace gm
