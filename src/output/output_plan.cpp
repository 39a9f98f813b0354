/*
 * Turns the run's output switches into an ordered list of file requests, and writes each matrix a
 * phase hands over into every file requested for its kind. write_outputs first checks the values
 * held whole for non-finite entries, and for values beyond kSingleMax when binary GRM files are
 * asked for. It then writes that kind's requests in plan order and records each file in the plan.
 * A part of a split run gives every request a part suffix and writes only its own rows of G
 * through write_part_outputs, which returns each file's record count and hash. After a failure,
 * error_after_outputs removes earlier runs' files under the plan's other names and lists what was
 * written and what was removed.
 */
#include "output/output_plan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "output/asreml_files.hpp"
#include "output/finite_values.hpp"
#include "output/gcta_files.hpp"
#include "output/matrix_files.hpp"
#include "output/output_kinds.hpp"
#include "output/sparse_files.hpp"
#include "support/output_file.hpp"
#include "support/progress.hpp"

namespace gm {

// The order of the add calls is the order in which write_outputs writes the files of one matrix; a
// switch that is off adds nothing.
OutputPlan::OutputPlan(const OutputSwitches& out, const Settings& s) : precision_(out.precision) {
  auto add = [&](bool on, MatrixKind m, FileLayout layout, const std::string& path) {
    if (on) requests_.push_back({m, layout, path});
  };
  // A file under its kind's own keyword (output_kinds.hpp).
  auto add_own = [&](bool on, MatrixKind m, FileLayout layout) {
    // facts_of(m).file is a pointer to the Settings member that holds the kind's file name, so
    // each kind reads its own keyword.
    add(on, m, layout, s.*(facts_of(m).file));
  };
  // A and A11 share one layout: triangular records when a_triangular is set, else fixed-width
  // rows.
  const FileLayout a_layout = out.a_triangular ? FileLayout::Triangular : FileLayout::FixedF63;
  add_own(out.a, MatrixKind::A, a_layout);
  add_own(out.a11, MatrixKind::A11, a_layout);
  add_own(out.ainverse, MatrixKind::AInverse, FileLayout::Sparse);
  add_own(out.hinverse, MatrixKind::HInverse, FileLayout::Sparse);
  add_own(out.m, MatrixKind::M, FileLayout::IdRows);
  add_own(out.g, MatrixKind::G, FileLayout::Triangular);
  add(out.g_square, MatrixKind::G, FileLayout::IdRows, s.g_nxnfile);
  add(out.gcta, MatrixKind::G, FileLayout::Binary, s.gctafile);
  // The ASReml files share one base name: with asremlfile "run", G goes to "run.grm" (its order
  // file to "run.order", see base_files_of) and G-inverse to "run.giv".
  add(out.asreml, MatrixKind::G, FileLayout::Positional, s.asremlfile + ".grm");
  add_own(out.ginv, MatrixKind::GInverse, FileLayout::Triangular);
  add(out.ginv_square, MatrixKind::GInverse, FileLayout::IdRows, s.ig_nxnfile);
  add(out.asreml, MatrixKind::GInverse, FileLayout::Positional, s.asremlfile + ".giv");
  add_own(out.logdet_file, MatrixKind::LogDet, FileLayout::Value);
  add_own(out.qc_lists, MatrixKind::QcMarkers, FileLayout::Text);
  add_own(out.qc_lists, MatrixKind::QcAnimals, FileLayout::Text);
  add_own(out.qc_report, MatrixKind::QcReport, FileLayout::Text);
  add_own(out.pedigree_map, MatrixKind::PedigreeMap, FileLayout::Text);
  add_own(out.not_in_pedigree, MatrixKind::NotInPedigree, FileLayout::Text);
  add_own(out.freq_file, MatrixKind::AlleleFreqs, FileLayout::Text);
  // Each derived inverse gets its triangular file under its own keyword, and binary and positional
  // files only when those formats are also on; with gctafile "g", the A22-inverse binary prefix is
  // "g.a22i".
  for (const auto& [on, kind, suffix] :
       {std::tuple{out.a22i, MatrixKind::A22Inverse, std::string(".a22i")},
        std::tuple{out.gima22i, MatrixKind::GiMinusA22i, std::string(".gima22i")}}) {
    add_own(on, kind, FileLayout::Triangular);
    add(on && out.gcta, kind, FileLayout::Binary, s.gctafile + suffix);
    add(on && out.asreml, kind, FileLayout::Positional, s.asremlfile + suffix + ".giv");
  }
}

namespace {

std::vector<std::string> base_files_of(const OutputRequest& r) {
  switch (r.layout) {
    case FileLayout::Binary:
      // Only G has a pair-count file, so a binary request names three files for G and two for an
      // inverse.
      if (r.matrix == MatrixKind::G)
        return {r.path + ".grm.bin", r.path + ".grm.N.bin", r.path + ".grm.id"};
      return {r.path + ".grm.bin", r.path + ".grm.id"};
    case FileLayout::Positional:
      if (r.matrix == MatrixKind::G)
        return {r.path, r.path.substr(0, r.path.size() - 4) + ".order"};
      return {r.path};
    default:
      return {r.path};
  }
}

}  // namespace

std::vector<std::string> files_of(const OutputRequest& r) {
  std::vector<std::string> files = base_files_of(r);
  // The suffix follows each full name: in part 2 of 4, "g.grm.bin" becomes "g.grm.bin.part_4_2".
  for (std::string& f : files) f += r.suffix;
  return files;
}

std::string part_sum_name(const std::string& part_file) {
  return part_file + ".sum";
}

void OutputPlan::name_part(std::int64_t index, std::int64_t count) {
  for (OutputRequest& r : requests_) {
    // Assigns rather than appends, so a second call leaves a single suffix; count 4 and index 2
    // give ".part_4_2".
    r.suffix = ".part_" + std::to_string(count) + "_" + std::to_string(index);
  }
}

bool OutputPlan::wants(MatrixKind m, FileLayout layout) const {
  return std::any_of(requests_.begin(), requests_.end(),
                     [&](const OutputRequest& r) { return r.matrix == m && r.layout == layout; });
}

bool OutputPlan::wants(MatrixKind m) const {
  return std::any_of(requests_.begin(), requests_.end(),
                     [m](const OutputRequest& r) { return r.matrix == m; });
}

namespace {

// These kinds get the inverse's triangular header and a positional log-determinant; every other
// kind is written as G.
bool is_inverse(MatrixKind k) {
  return k == MatrixKind::GInverse || k == MatrixKind::A22Inverse || k == MatrixKind::GiMinusA22i;
}

// The rows of m for one file: a dense matrix, rows made on demand, or rows made anew for the file
// (a matrix held in parts by the processes of a distributed run); every value that is not held
// whole is checked as it is read.
class FileRows {
 public:
  FileRows(const MatrixToWrite& m, bool upper) {
    if (m.dense != nullptr) {
      feed_.dense = m.dense;
      return;
    }
    RowSource* source = m.rows;
    if (source == nullptr) {
      made_ = m.make_rows(upper);
      source = made_.get();
    }
    // Rows not held whole are wrapped so that each value is checked as it is read, because
    // check_finite cannot see them beforehand.
    checked_ = std::make_unique<FiniteRows>(*source, upper, m.kind, m.ids);
    feed_.rows = checked_.get();
  }
  const RowFeed& feed() const { return feed_; }

 private:
  // Declared before checked_, so it is destroyed after checked_, which reads the rows made here.
  std::unique_ptr<RowSource> made_;
  std::unique_ptr<FiniteRows> checked_;
  RowFeed feed_;
};

void write_one(const OutputRequest& r, const MatrixToWrite& m, std::int32_t precision) {
  const TriangularKind kind = is_inverse(m.kind) ? TriangularKind::Inverse : TriangularKind::G;
  if (r.layout == FileLayout::Value) {
    OutputFile file(r.path + r.suffix);
    // ldet is dereferenced, so a Value request needs the log-determinant set; it is written in its
    // shortest form.
    append_shortest(file.buffer(), *m.ldet);
    file.buffer() += '\n';
    file.commit();
    return;
  }
  if (r.layout == FileLayout::Text) {
    OutputFile file(r.path + r.suffix);
    m.text(file.buffer());
    file.commit();
    return;
  }
  if (r.layout == FileLayout::Sparse) {
    // A-inverse is whole in every layout: a part of a split run writes it under its part name.
    // H-inverse adds the dense block, held whole or gathered row by row in the order of its
    // places (the distributed run puts it in that order); a part of a split run refuses it.
    std::optional<DenseBlock> block;
    std::unique_ptr<RowSource> gathered;
    if (m.block_at != nullptr && m.dense != nullptr) {
      const Matrix& b = *m.dense;
      // Row k is column k: the block is symmetric, both triangles filled.
      block = DenseBlock{.at = m.block_at,
                         .row = [&b](std::int64_t k) { return b.data() + k * b.rows(); }};
    } else if (m.block_at != nullptr) {
      // Whole rows are gathered, not only the upper triangle; the lambda holds gathered by
      // reference, and gathered lives until the write below returns.
      gathered = m.make_rows(false);
      block = DenseBlock{.at = m.block_at,
                         .row = [&gathered](std::int64_t k) { return gathered->row(k); }};
    }
    // Unlike the layouts below, the sparse file is named with its suffix, so a part of a split run
    // writes A-inverse under its part name.
    write_sparse_lower(files_of(r).front(), *m.sparse, *m.ids, m.ldet, m.qualifiers,
                       block ? &*block : nullptr, m.names);
    return;
  }
  // Only the triangular file reads from the diagonal on; every other layout reads whole rows, and
  // rows made on demand are made to match.
  const FileRows rows(m, r.layout == FileLayout::Triangular);
  const RowFeed& feed = rows.feed();
  switch (r.layout) {
    case FileLayout::Triangular:
      write_triangular(r.path, feed, *m.ids, kind, precision, m.logdet, m.names);
      return;
    case FileLayout::Binary:
      write_gcta(r.path, feed, m.family != nullptr ? *m.family : *m.idori, *m.idori, m.pair_counts);
      return;
    case FileLayout::Positional:
      // Only an inverse carries the log-determinant into the positional file.
      write_positional(r.path, feed, kind, precision,
                       kind == TriangularKind::Inverse ? m.ldet : std::nullopt);
      if (m.kind == MatrixKind::G) {
        const std::string prefix = r.path.substr(0, r.path.size() - 4);  // without ".grm"
        write_positional_order(prefix + ".order", *m.idori, *m.ids);
      }
      return;
    case FileLayout::IdRows:
      write_rows(r.path, feed, *m.ids, m.names);
      return;
    case FileLayout::FixedF63:
      write_a_file(r.path, feed);
      return;
    case FileLayout::Value:
    case FileLayout::Text:
    case FileLayout::Sparse:
      break;
  }
  // Value, Text and Sparse returned above, so only a value outside the listed layouts reaches this
  // point.
  throw std::logic_error("unknown file layout");
}

// The values of m that are held whole, and the log-determinants that go with it, before any of
// its files is written (rows made on demand are checked as they are made); within kSingleMax when
// single (binary GRM files are asked for).
void check_finite(const MatrixToWrite& m, bool single) {
  // The A22-inverse log-determinant is reported under its own kind, every other one under LogDet;
  // logdet defaults to 1.0, so an unset header value passes.
  const MatrixKind logdet_kind =
      m.kind == MatrixKind::A22Inverse ? MatrixKind::A22Inverse : MatrixKind::LogDet;
  if (!std::isfinite(m.logdet)) non_finite_values(logdet_kind, {-1, -1, m.logdet}, nullptr);
  if (m.ldet && !std::isfinite(*m.ldet)) non_finite_values(logdet_kind, {-1, -1, *m.ldet}, nullptr);
  // A matrix that is not held whole is left to FileRows, which checks its rows as they are made.
  if (m.dense == nullptr) return;
  const Matrix& a = *m.dense;
  const double limit = single ? kSingleMax : std::numeric_limits<double>::max();
  if (auto bad = first_non_finite(a.data(), a.rows(), a.cols(), a.rows(), limit)) {
    if (m.block_at != nullptr) {
      // A block of a larger matrix: its place there names the animals.
      bad->row = (*m.block_at)[static_cast<std::size_t>(bad->row)];
      bad->col = (*m.block_at)[static_cast<std::size_t>(bad->col)];
    }
    // The last argument is true when the value is finite but beyond the single-precision limit,
    // rather than infinite or NaN.
    non_finite_values(m.kind, *bad, m.ids, single && std::isfinite(bad->value));
  }
}

}  // namespace

void write_outputs(OutputPlan& plan, const MatrixToWrite& m) {
  // The check up front is skipped for kinds asked for as text, and for a sparse matrix without a
  // dense block, whose values are not in m.dense.
  if (plan.wants(m.kind) && !plan.wants(m.kind, FileLayout::Text) &&
      (!plan.wants(m.kind, FileLayout::Sparse) || m.dense != nullptr)) {
    check_finite(m, plan.wants(m.kind, FileLayout::Binary));
  }
  for (const OutputRequest& r : plan.requests()) {
    if (r.matrix != m.kind) continue;
    Progress progress("writing " + r.path, 1.0);
    progress.show();
    write_one(r, m, plan.precision());
    // A file is marked only after write_one returns, so a write that failed leaves its names
    // unmarked, and remove_stale treats them like any other name not written.
    for (const std::string& f : files_of(r)) plan.mark_written(f);
  }
}

namespace {

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  // Joins the names with ", " and no trailing separator; an empty list gives an empty string.
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

}  // namespace

namespace {

// Elements of the rows of range from the diagonal on (upper) or up to it.
std::int64_t triangle_records(RowRange range, std::int64_t n, bool upper) {
  std::int64_t count = 0;
  // Row i of an n x n matrix has n - i elements from the diagonal on and i + 1 up to it; rows [1,
  // 3) of n = 4 give 3 + 2 = 5 upper and 2 + 3 = 5 lower.
  for (std::int64_t i = range.first; i < range.end; ++i) count += upper ? n - i : i + 1;
  return count;
}

}  // namespace

std::vector<WrittenPart> write_part_outputs(OutputPlan& plan, const PartToWrite& part) {
  std::vector<WrittenPart> written;
  const RowRange rows = part.g.rows;
  const std::int64_t n = part.g.n;
  const std::int64_t upper = triangle_records(rows, n, true),
                     lower = triangle_records(rows, n, false);
  // The block holds row i as its column i - rows.first.
  const SymmetricBlock& b = part.g;
  const bool single = plan.wants(MatrixKind::G, FileLayout::Binary);
  // The block stores one column per held row, with the held columns as its leading dimension, so
  // the fault's row and column come back swapped.
  if (const auto bad = first_non_finite(b.data, b.cols.size(), b.rows.size(), b.cols.size(),
                                        single ? kSingleMax : std::numeric_limits<double>::max())) {
    // bad->col is the held row's offset and bad->row the column's; each is shifted by its range's
    // first to give whole-matrix places.
    non_finite_values(MatrixKind::G, {b.rows.first + bad->col, b.cols.first + bad->row, bad->value},
                      part.ids, single && std::isfinite(bad->value));
  }
  SymmetricBlockRows source(part.g);
  // The range keeps every writer to the part's rows, the same rows the record counts above are
  // taken over.
  const RowFeed feed{.rows = &source, .range = rows};
  for (const OutputRequest& r : plan.requests()) {
    if (r.matrix != MatrixKind::G) continue;
    const std::vector<std::string> files = files_of(r);
    Progress progress("writing " + files.front(), 1.0);
    progress.show();
    switch (r.layout) {
      case FileLayout::Triangular: {
        const std::string hash = write_triangular(files[0], feed, *part.ids, TriangularKind::G,
                                                  plan.precision(), 1.0, part.names);
        // The triangular file holds elements from the diagonal on, hence the upper count; the
        // binary and positional files hold the lower triangle.
        written.push_back({files[0], upper, hash});
        break;
      }
      case FileLayout::Binary: {
        // The prefix and suffix go in separately, and the returned hashes are paired by position
        // with the names from files_of: values, pair counts, IDs.
        const std::vector<std::string> hashes =
            write_gcta(r.path, feed, part.family != nullptr ? *part.family : *part.idori,
                       *part.idori, part.pair_counts, r.suffix);
        written.push_back({files[0], lower, hashes.at(0)});
        written.push_back({files[1], lower, hashes.at(1)});
        // The ID file has one line per row of the part.
        written.push_back({files[2], rows.size(), hashes.at(2)});
        break;
      }
      case FileLayout::Positional: {
        const std::string grm =
            write_positional(files[0], feed, TriangularKind::G, plan.precision(), std::nullopt);
        const std::string order = write_positional_order(files[1], *part.idori, *part.ids, rows);
        written.push_back({files[0], lower, grm});
        written.push_back({files[1], rows.size(), order});
        break;
      }
      default:
        // Every other layout needs the whole matrix, so a part asking for one is a logic error.
        throw std::logic_error("a file of the whole G asked of a part of a split run");
    }
    for (const std::string& f : files) plan.mark_written(f);
  }
  return written;
}

Error error_after_outputs(const Error& e, const OutputPlan& plan) {
  // Stale files are removed before the message is built, so it names exactly what was removed.
  const std::vector<std::string> removed = plan.remove_stale();
  std::string what =
      std::string(e.what()) + "\noutputs written before the error: " + listed(plan.written());
  if (!removed.empty()) what += "\nfiles of an earlier run removed: " + listed(removed);
  // The error keeps its kind; only its text grows.
  return Error(e.kind(), what);
}

std::vector<std::string> OutputPlan::remove_stale() const {
  std::vector<std::string> removed;
  // If this run wrote nothing, the earlier run's files are kept whole, since nothing of this run
  // can mix with them.
  if (written_.empty()) return removed;
  for (const OutputRequest& r : requests_) {
    for (const std::string& f : files_of(r)) {
      if (std::find(written_.begin(), written_.end(), f) != written_.end()) continue;
      // Only a regular file is removed: a device, a pipe or a link stays as it is.
      struct stat st {};
      // lstat does not follow a link, so a link to a regular file stays; a missing name, or one
      // that unlink fails on, is not reported.
      if (::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(f.c_str()) == 0) {
        removed.push_back(f);
      }
    }
  }
  return removed;
}

}  // namespace gm
