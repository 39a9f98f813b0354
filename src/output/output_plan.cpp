#include "output/output_plan.hpp"

#include <algorithm>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "output/matrix_files.hpp"

namespace gm {

OutputPlan::OutputPlan(const OutputSwitches& out, const Settings& s) : precision_(out.precision) {
  auto add = [&](bool on, MatrixKind m, FileLayout layout, const std::string& path) {
    if (on) requests_.push_back({m, layout, path});
  };
  add(out.a, MatrixKind::A, FileLayout::FixedF63, s.amatrixfile);
  add(out.a11, MatrixKind::A11, FileLayout::FixedF63, s.amatrixfile11);
  add(out.m, MatrixKind::M, FileLayout::IdRows, s.m_file);
  add(out.g, MatrixKind::G, FileLayout::Triangular, s.gmatrixfile);
  add(out.g_square, MatrixKind::G, FileLayout::IdRows, s.g_nxnfile);
  add(out.ginv, MatrixKind::GInverse, FileLayout::Triangular, s.igmatrixfile);
  add(out.ginv_square, MatrixKind::GInverse, FileLayout::IdRows, s.ig_nxnfile);
}

bool OutputPlan::wants(MatrixKind m) const {
  return std::any_of(requests_.begin(), requests_.end(),
                     [m](const OutputRequest& r) { return r.matrix == m; });
}

namespace {

// A matrix held in parts: each file reads its own pass of rows.
void write_made_rows(const OutputRequest& r, const MatrixToWrite& m, std::int32_t precision) {
  const bool upper = r.layout == FileLayout::Triangular;
  const std::unique_ptr<RowSource> rows = m.make_rows(upper);
  switch (r.layout) {
    case FileLayout::Triangular:
      write_triangular(r.path, *rows, *m.ids,
                       m.kind == MatrixKind::GInverse ? TriangularKind::Inverse : TriangularKind::G,
                       precision, m.logdet);
      return;
    case FileLayout::IdRows:
      write_rows(r.path, *rows, *m.ids);
      return;
    case FileLayout::FixedF63:
      write_a_file(r.path, *rows);
      return;
  }
  throw std::logic_error("unknown file layout");
}

void write_one(const OutputRequest& r, const MatrixToWrite& m, std::int32_t precision) {
  if (m.dense == nullptr && m.rows == nullptr && m.make_rows) {
    write_made_rows(r, m, precision);
    return;
  }
  switch (r.layout) {
    case FileLayout::Triangular:
      write_triangular(r.path, *m.dense, *m.ids,
                       m.kind == MatrixKind::GInverse ? TriangularKind::Inverse : TriangularKind::G,
                       precision, m.logdet);
      return;
    case FileLayout::IdRows:
      if (m.rows != nullptr) {
        write_rows(r.path, *m.rows, *m.ids);
      } else {
        write_square(r.path, *m.dense, *m.ids);
      }
      return;
    case FileLayout::FixedF63:
      write_a_file(r.path, *m.dense);
      return;
  }
  throw std::logic_error("unknown file layout");
}

}  // namespace

void write_outputs(OutputPlan& plan, const MatrixToWrite& m) {
  for (const OutputRequest& r : plan.requests()) {
    if (r.matrix != m.kind) continue;
    write_one(r, m, plan.precision());
    plan.mark_written(r.path);
  }
}

std::vector<std::string> OutputPlan::remove_stale() const {
  std::vector<std::string> removed;
  if (written_.empty()) return removed;
  for (const OutputRequest& r : requests_) {
    if (std::find(written_.begin(), written_.end(), r.path) != written_.end()) continue;
    // Only a regular file is removed: a device, a pipe or a link stays as it is.
    struct stat st {};
    if (::lstat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(r.path.c_str()) == 0) {
      removed.push_back(r.path);
    }
  }
  return removed;
}

}  // namespace gm
