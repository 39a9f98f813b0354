/*
 * Runs the phases of one part of a split run, sharing their state through a PartBlock. The
 * pedigree phase makes every column of A11 once, keeps the part's rows when blending, and records
 * the diagonal and means of the whole A11. The product phase fills the part's tile of G and
 * computes statistics of the whole G from the marker data. The adjust phase needs both sets of
 * statistics before it changes the tile, and the write phase writes the adjusted tile.
 */
#include "app/part_phases.hpp"

#include <algorithm>

#include "app/part_fingerprint.hpp"
#include "app/pedigree_phase.hpp"
#include "relmat/genomic_product.hpp"
#include "relmat/pedigree.hpp"
#include "textio/cpu_clock.hpp"

namespace gm {

namespace {

// The rows of the regression on A: the base animals, or all (empty).
const std::vector<std::int64_t>& regression_rows(const AdjustSettings& a, const PartBlock& part) {
  // The static keeps the returned reference valid after the call. An empty list means every row
  // takes part in the regression.
  static const std::vector<std::int64_t> all;
  return a.agscale == AgScale::BasePopulation ? part.base_rows : all;
}

// The part's share of the negative elements of G: each element of its half of the rows counts for
// itself and its mirror, so that the shares of the parts add up to the count of the whole G.
std::int64_t negatives_share(const PartBlock& part) {
  const bool lower = part.span == RowSpan::Lower;
  std::int64_t count = 0;
  for (std::int64_t i = part.rows.first; i < part.rows.end; ++i) {
    // Row i is stored contiguously with cols.size() values, starting at global column cols.first,
    // so column k sits at k - cols.first.
    const double* row = part.g.data() + (i - part.rows.first) * part.cols.size();
    const std::int64_t k0 = lower ? 0 : i, k1 = lower ? i + 1 : part.cols.end;
    for (std::int64_t k = k0; k < k1; ++k) {
      // Each negative off-diagonal counts 2 and a negative diagonal counts 1. For example, in a
      // lower span row 2 with G[2][0] < 0 and G[2][2] < 0 adds 2 + 1 = 3.
      count += (row[k - part.cols.first] < 0.0) * (k == i ? 1 : 2);
    }
  }
  return count;
}

}  // namespace

void part_pedigree_phase(RunState& st, PartBlock& part, Console& console) {
  const double start = cpu_seconds();
  const std::vector<std::int64_t>& idused = st.ids.idused;
  const auto n = static_cast<std::int64_t>(idused.size());
  const AdjustSettings& a = st.plan.adjust;
  warn_outside_pedigree(st.pedigree, idused, console);
  if (a.agscale == AgScale::BasePopulation) {
    part.base_rows = scaling_base_rows(idused, st.idbase, console);
  }
  const std::vector<std::int64_t>& rows = regression_rows(a, part);
  // Every animal is flagged when the regression uses all rows; otherwise only the base rows are
  // flagged.
  std::vector<char> in_regression(static_cast<std::size_t>(n), rows.empty() ? 1 : 0);
  for (const std::int64_t r : rows) in_regression[static_cast<std::size_t>(r)] = 1;
  // A11 is kept only when blending, and it has the same tile shape as G so the adjustments can
  // walk both with one leading dimension.
  if (a.blend) part.a11 = Matrix(part.cols.size(), part.rows.size(), "amat(2)");
  part.astats.diag.assign(static_cast<std::size_t>(n), 0.0);
  double total = 0.0;  // the elements of the regression block
  // Every column is requested, not only the part's, because the diagonal and the means are those
  // of the whole A11.
  std::vector<std::int64_t> all(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) all[static_cast<std::size_t>(k)] = k;
  // A11 is symmetric, so column k read from cols.first to cols.end is the part's row k. Its sum
  // over the regression rows, taken only for regression columns, adds up the regression block.
  a11_columns(st.pedigree, idused, all, [&](std::int64_t k, const double* col) {
    part.astats.diag[static_cast<std::size_t>(k)] = col[k];
    if (a.agscale != AgScale::None && in_regression[static_cast<std::size_t>(k)]) {
      if (rows.empty()) {
        for (std::int64_t r = 0; r < n; ++r) total += col[r];
      } else {
        for (const std::int64_t r : rows) total += col[r];
      }
    }
    if (a.blend && part.rows.holds(k)) {
      std::copy(col + part.cols.first, col + part.cols.end,
                part.a11.data() + (k - part.rows.first) * part.cols.size());
    }
  });
  const std::int64_t m = rows.empty() ? n : static_cast<std::int64_t>(rows.size());
  part.astats.nrows = m;
  // At least two rows are needed because the off-diagonal mean divides by m(m-1). For example, m =
  // 3 with a diagonal sum of 3.3 and a block total of 4.5 gives means 1.1 and (4.5 - 3.3) / 6 =
  // 0.2.
  if (a.agscale != AgScale::None && m >= 2) {
    double diag = 0.0;
    for (std::int64_t i = 0; i < m; ++i) {
      diag += part.astats.diag[static_cast<std::size_t>(rows.empty() ? i : rows[i])];
    }
    const double md = static_cast<double>(m);
    part.astats.means = {diag / md, (total - diag) / (md * (md - 1.0))};
  }
  console.timing("Time used for A-matrix = ", cpu_seconds() - start);
}

void part_product_phase(RunState& st, PartBlock& part, Console& console) {
  const double start = cpu_seconds();
  // The tile holds cols.size() values for each of the part's rows, with row i in column i -
  // rows.first.
  part.g = Matrix(part.cols.size(), part.rows.size(), "gmatrix");
  genomic_rows(st.store, st.mscale, part.rows, part.span, part.g, part.gstats.diag);
  // Negatives are counted before any adjustment changes G.
  part.gstats.negatives = negatives_share(part);
  const AdjustSettings& a = st.plan.adjust;
  if (a.agscale != AgScale::None) {
    // The sum of every element of G comes from M's column sums: no part holds the whole G.
    part.gstats.means = g_stats_from_m(st.store, st.mscale, a, regression_rows(a, part)).means;
  }
  // Pair counts are prepared only for the binary G file, and the write phase reads them back row
  // by row.
  if (st.outputs.wants(MatrixKind::G, FileLayout::Binary)) {
    st.pairs = PairCounts(st.store, st.mscale);
  }
  console.timing("Time used for calculate MxM'", cpu_seconds() - start);
}

void part_adjust_phase(RunState& st, PartBlock& part, const RunSummary& summary,
                       Console& console) {
  const AdjustSettings& a = st.plan.adjust;
  const double start = cpu_seconds();
  // A11 statistics enter the plan only when a pedigree is read; otherwise a null pointer is
  // passed.
  const AdjustPlan steps =
      plan_adjustments(a, part.gstats, st.plan.pedigree ? &part.astats : nullptr);
  if (a.agscale != AgScale::None) print_regression(steps.regression, console);
  print_summary(st.plan.markers.source, summary, part.gstats.negatives, steps.mdiag, console);
  check_rescaling(steps);
  const std::int64_t ld = part.cols.size();
  // G and A11 share the leading dimension cols.size(). The offsets cols.first and rows.first let
  // each step use global row and column indices within the tile.
  apply_adjustments_tile(steps, part.g.data(), ld, part.cols.first, ld, part.rows.first,
                         part.rows.size(), a.blend ? part.a11.data() : nullptr, ld);
  // A11 is freed once it has been blended in, so it does not stay allocated through the writing of
  // the files.
  part.a11.release();
  if (a.rescale) print_rescaling(a.diag_one, console);
  console.timing("Time used for adjust G matrix", cpu_seconds() - start);
  console.blank();
  console.line(" G-matrix has been built successfully");
}

void part_write_phase(RunState& st, PartBlock& part, Console& console) {
  // The view describes a G of idnum.size() animals, of which this part holds only the given rows
  // and columns. The family list is null when the animals have no families.
  const std::vector<WrittenPart> files = write_part_outputs(
      st.outputs, {.g = {part.g.data(), static_cast<std::int64_t>(st.idnum.size()), part.rows,
                          part.cols},
                   .ids = &st.idnum,
                   .idori = &st.idori,
                   .family = st.family.empty() ? nullptr : &st.family,
                   .pair_counts = [&](std::int64_t i, float* out) { st.pairs.row(i, out); }});
  // The sidecars come after every part file: a part stopped between the two leaves the sidecars
  // of an earlier run, whose hashes do not match the new files.
  const PartFingerprint fingerprint = part_fingerprint(st.settings, part.count, st.inputs);
  // Each sidecar carries the part's index, the part count and the fingerprint, and its name is
  // recorded as written in the output plan.
  for (const WrittenPart& f : files) {
    write_part_sum(f, part.index, part.count, fingerprint);
    st.outputs.mark_written(part_sum_name(f.path));
  }
  console.empty();
  console.line("Part fingerprint: " + fingerprint.hash);
  for (const WrittenPart& f : files) {
    console.line("Part file " + f.path + ": " + std::to_string(f.records) + " records");
  }
}

}  // namespace gm
