#include "app/layouts/part_layout.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "genomic/genomic_product.hpp"
#include "pedigree/pedigree.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// The row span the part's files need: from the diagonal on (the G file), up to it (the binary
// and positional files), or both.
RowSpan span_of(const OutputPlan& outputs) {
  const bool upper = outputs.wants(MatrixKind::G, FileLayout::Triangular);
  const bool lower = outputs.wants(MatrixKind::G, FileLayout::Binary) ||
                     outputs.wants(MatrixKind::G, FileLayout::Positional);
  if (upper && lower) return RowSpan::Both;
  return upper ? RowSpan::Upper : RowSpan::Lower;
}

}  // namespace

std::string PartLayout::name(const std::string& between) const {
  return std::to_string(part_.index) + between + std::to_string(part_.count);
}

LayoutSupport PartLayout::support() const {
  return {.whole_matrix = false, .name = "a part of a split run (--part " + name() + ")"};
}

void PartLayout::name_outputs(OutputPlan& outputs) {
  outputs.name_part(part_.index, part_.count);
  span_ = span_of(outputs);
}

void PartLayout::place(std::int64_t n, Console& console) {
  if (part_.count > n) {
    throw Error(ErrorKind::Settings, "--part " + name() + " asks for " +
                                         std::to_string(part_.count) + " parts of a G of " +
                                         std::to_string(n) +
                                         " animals; a part holds at least one row of G");
  }
  n_ = n;
  rows_ = part_rows(n, part_.count, part_.index, span_);
  cols_ = span_columns(rows_, n, span_);
  console.empty();
  console.line("Part " + name(" of ") + ": rows " + std::to_string(rows_.first + 1) + " to " +
               std::to_string(rows_.end) + " of " + std::to_string(n));
}

AStats PartLayout::make_a11(const A11Source& in, OutputPlan&,
                            const std::vector<std::int64_t>& rows) {
  const auto n = static_cast<std::int64_t>(in.keys.size());
  const AdjustSettings& a = in.adjust;
  const std::vector<char> in_regression = regression_members(rows, n);
  if (a.blend) a11_ = Matrix(cols_.size(), rows_.size(), "amat(2)");
  AStats astats;
  astats.diag.assign(static_cast<std::size_t>(n), 0.0);
  double total = 0.0;  // the elements of the regression block
  std::vector<std::int64_t> all(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) all[static_cast<std::size_t>(k)] = k;
  a11_columns(in.pedigree, in.keys, all, [&](std::int64_t k, const double* col) {
    astats.diag[static_cast<std::size_t>(k)] = col[k];
    if (a.agscale != AgScale::None && in_regression[static_cast<std::size_t>(k)]) {
      if (rows.empty()) {
        for (std::int64_t r = 0; r < n; ++r) total += col[r];
      } else {
        for (const std::int64_t r : rows) total += col[r];
      }
    }
    if (a.blend && rows_.holds(k)) {
      std::copy(col + cols_.first, col + cols_.end, a11_.data() + (k - rows_.first) * cols_.size());
    }
  });
  astats.nrows = regression_count(a.agscale, rows, n);
  if (a.agscale != AgScale::None && astats.nrows >= 2) {
    astats.means = means_from_diagonal(astats.diag, total, rows);
  }
  return astats;
}

void PartLayout::inputs_read(const Settings& s, const std::vector<FileDigest>& inputs) {
  fingerprint_ = part_fingerprint(s, part_.count, inputs);
}

void PartLayout::make_g(const ProductSource& in) {
  g_ = Matrix(cols_.size(), rows_.size(), "gmatrix");
  genomic_rows(in.store, in.mscale, rows_, span_, g_, gdiag_);
}

GStats PartLayout::g_stats(const ProductSource& in, const AdjustSettings& a,
                           const std::vector<std::int64_t>& rows) const {
  GStats stats;
  stats.diag = gdiag_;
  // The part's share of the negative elements of G: each element of its half of the rows counts
  // for itself and its mirror, so that the shares of the parts add up to the count of the whole G.
  const bool lower = span_ == RowSpan::Lower;
  for (std::int64_t i = rows_.first; i < rows_.end; ++i) {
    const double* row = g_.data() + (i - rows_.first) * cols_.size();
    const std::int64_t k0 = lower ? 0 : i, k1 = lower ? i + 1 : cols_.end;
    for (std::int64_t k = k0; k < k1; ++k) {
      stats.negatives += (row[k - cols_.first] < 0.0) * (k == i ? 1 : 2);
    }
  }
  if (a.agscale != AgScale::None) {
    // The sum of every element of G comes from M's column sums: no part holds the whole G.
    stats.means = g_stats_from_m(in.store, in.mscale, a, rows).means;
  }
  return stats;
}

void PartLayout::adjust(const AdjustPlan& steps) {
  const std::int64_t ld = cols_.size();
  apply_adjustments_tile(steps, g_.data(), ld, cols_.first, ld, rows_.first, rows_.size(),
                         steps.steps.blend ? a11_.data() : nullptr, ld);
  a11_.release();
}

void PartLayout::write(OutputPlan& outputs, const MatrixToWrite& w, Held which) {
  if (!outputs.wants(w.kind)) return;
  if (w.kind != MatrixKind::G || which != Held::G) {
    throw std::logic_error("a file of the whole matrix, asked of a part of a split run");
  }
  const std::vector<WrittenPart> files =
      write_part_outputs(outputs, {.g = {g_.data(), n_, rows_, cols_},
                                   .ids = w.ids,
                                   .names = w.names,
                                   .idori = w.idori,
                                   .family = w.family,
                                   .pair_counts = w.pair_counts});
  // The sidecars come after every part file: a part stopped between the two leaves the sidecars
  // of an earlier run, whose hashes do not match the new files.
  for (const WrittenPart& f : files) {
    write_part_sum(f, part_.index, part_.count, fingerprint_);
    outputs.mark_written(part_sum_name(f.path));
  }
  console_.empty();
  console_.line("Part fingerprint: " + fingerprint_.hash);
  for (const WrittenPart& f : files) {
    console_.line("Part file " + f.path + ": " + std::to_string(f.records) + " records");
  }
}

void PartLayout::release(Held which) {
  if (which == Held::G) {
    g_.release();
  } else {
    a11_.release();
  }
}

void PartLayout::close(Console& console) {
  console.blank();
  console.line("Part " + name(" of ") + " of G-matrix has been built successfully");
}

}  // namespace gm
