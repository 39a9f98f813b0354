#pragma once
// The phases of a part of a split run that differ from the whole run's: A11 for the part's rows,
// the product of its rows of G, the adjustments, and its files.

#include <cstdint>
#include <vector>

#include "app/run_state.hpp"
#include "linalg/part_rows.hpp"
#include "output/console_reports.hpp"
#include "textio/console.hpp"

namespace gm {

// What a part holds: its rows of G (and of A11 when blending) at the columns they need, each
// cols.size() x rows.size() with column i - rows.first holding row i, and the statistics of the
// whole G and A11.
struct PartBlock {
  std::int64_t index = 0, count = 0;
  RowSpan span = RowSpan::Upper;
  RowRange rows;
  RowRange cols;
  Matrix g;
  GStats gstats;
  Matrix a11;
  AStats astats;
  std::vector<std::int64_t> base_rows;  // "$AGSCALE" 2
};

// A11 for the part's rows, and the diagonal and means of the whole A11, from one pass of the
// indirect method over every genotyped animal (its columns are made one block at a time).
void part_pedigree_phase(RunState& st, PartBlock& part, Console& console);
// The part's rows of G = M M' and the statistics of the whole G.
void part_product_phase(RunState& st, PartBlock& part, Console& console);
void part_adjust_phase(RunState& st, PartBlock& part, const RunSummary& summary,
                       Console& console);
// The part's files with their sidecars, the fingerprint line, and for each file a line with its
// name and record count.
void part_write_phase(RunState& st, PartBlock& part, Console& console);

}  // namespace gm
