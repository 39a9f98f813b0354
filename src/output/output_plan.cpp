#include "output/output_plan.hpp"

#include <algorithm>
#include <stdexcept>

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

void write_one(const OutputRequest& r, const MatrixToWrite& m, std::int32_t precision) {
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

void write_outputs(const OutputPlan& plan, const MatrixToWrite& m) {
  for (const OutputRequest& r : plan.requests()) {
    if (r.matrix == m.kind) write_one(r, m, plan.precision());
  }
}

}  // namespace gm
