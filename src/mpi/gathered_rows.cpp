#include "mpi/gathered_rows.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "output/finite_values.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

constexpr int kDone = -1;
constexpr int kFailed = -2;
constexpr int kPanelTag = 16;

// The columns of a panel that are sent: from the panel's first row on for the upper triangle.
std::int64_t first_col(std::int64_t panel, int nb, bool upper) {
  return upper ? panel * nb : 0;
}

// This process's part of a panel: its local rows of the panel, its local columns from c0 on,
// column-major.
void pack_part(const DistMatrix& m, const ProcessGrid& grid, std::int64_t panel, bool upper,
               std::vector<double>& part) {
  const int nb = m.nb();
  const std::int64_t lr0 = (panel / grid.nprow()) * nb;
  const std::int64_t h = std::min<std::int64_t>(nb, m.n() - panel * nb);
  const std::int64_t lc0 = m.cols_before(grid.mycol(), first_col(panel, nb, upper));
  const std::int64_t w = m.local_cols() - lc0;
  part.resize(static_cast<std::size_t>(h * w));
  for (std::int64_t j = 0; j < w; ++j) {
    for (std::int64_t i = 0; i < h; ++i)
      part[static_cast<std::size_t>(i + j * h)] = m.local(lr0 + i, lc0 + j);
  }
}

// A request names the panel and whether only its upper part is sent.
int request(std::int64_t panel, bool upper) {
  return static_cast<int>(2 * panel + (upper ? 1 : 0));
}

// Sends this process's part of each panel the root asks for (for every file it writes), until the
// root says it is done.
void serve_panels(const DistMatrix& m, const ProcessGrid& grid) {
  std::vector<double> part;
  for (;;) {
    const int cmd = grid.broadcast(0);
    if (cmd == kDone) return;
    if (cmd == kFailed) {
      throw Error(ErrorKind::Io, "stopped: the root process failed (its message is on the log)");
    }
    const int panel = cmd / 2;
    const bool upper = cmd % 2 == 1;
    if (panel % grid.nprow() != grid.myrow()) continue;
    pack_part(m, grid, panel, upper, part);
    MPI_Send(part.data(), static_cast<int>(part.size()), MPI_DOUBLE, 0, kPanelTag, MPI_COMM_WORLD);
  }
}

// Every process looks at its own blocks and all agree on the first value that is not finite (by
// global columns, then rows), so that every process stops with the one-process message before the
// root writes anything.
// single: the binary GRM files are asked for, so every value must also lie within kSingleMax.
void check_finite(MatrixKind kind, const DistMatrix& m, const ProcessGrid& grid,
                  const std::vector<std::int64_t>* ids, bool single) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  // Local columns and rows run in the order of the global ones: the first local value that is not
  // finite is this process's first in global order.
  const double limit = single ? kSingleMax : std::numeric_limits<double>::max();
  const auto bad = first_non_finite(m.data(), m.local_rows(), m.local_cols(), m.lld(), limit);
  const std::int64_t mine = bad ? m.global_row(bad->row) + m.global_col(bad->col) * m.n() : kNone;
  const std::int64_t first = grid.min(mine);
  if (first == kNone) return;
  // The value from the process that holds it; the others add 0.0, which keeps an infinity or a NaN.
  std::vector<double> value{first == mine ? bad->value : 0.0};
  grid.sum(value);
  non_finite_values(kind, {first % m.n(), first / m.n(), value[0]}, ids,
                    single && std::isfinite(value[0]));
}

}  // namespace

GatheredRows::GatheredRows(const DistMatrix& m, const ProcessGrid& grid, bool upper)
    : m_(m), grid_(grid), upper_(upper) {
  allocate("row panel", [&] { panel_.resize(static_cast<std::size_t>(m.nb() * m.n())); });
}

const double* GatheredRows::row(std::int64_t i) {
  if (i >= end_) load(i / m_.nb());
  return panel_.data() + (i - begin_) * m_.n();
}

void GatheredRows::load(std::int64_t panel) {
  const int nb = m_.nb();
  const std::int64_t n = m_.n();
  begin_ = panel * nb;
  end_ = std::min(n, begin_ + nb);
  const std::int64_t h = end_ - begin_;
  grid_.broadcast(request(panel, upper_));
  const int prow = static_cast<int>(panel % grid_.nprow());
  for (int pcol = 0; pcol < grid_.npcol(); ++pcol) {
    const int from = grid_.rank_at(prow, pcol);
    const std::int64_t lc0 = m_.cols_before(pcol, first_col(panel, nb, upper_));
    const std::int64_t w = m_.cols_of(pcol) - lc0;
    if (from == grid_.rank()) {
      pack_part(m_, grid_, panel, upper_, part_);
    } else {
      part_.resize(static_cast<std::size_t>(h * w));
      MPI_Recv(part_.data(), static_cast<int>(h * w), MPI_DOUBLE, from, kPanelTag, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
    }
    // Local column lc0 + j of grid column pcol is global column ((l / nb) * npcol + pcol) * nb + l
    // % nb.
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t l = lc0 + j;
      const std::int64_t gc = ((l / nb) * grid_.npcol() + pcol) * nb + l % nb;
      for (std::int64_t i = 0; i < h; ++i) {
        panel_[static_cast<std::size_t>(i * n + gc)] = part_[static_cast<std::size_t>(i + j * h)];
      }
    }
  }
}

void write_distributed(OutputPlan& plan, const MatrixToWrite& w, const DistMatrix& m,
                       const ProcessGrid& grid) {
  if (!plan.wants(w.kind)) return;
  // The rows of a block (H-inverse's) are no rows of w.ids: the message names no animals then.
  check_finite(w.kind, m, grid, w.block_at != nullptr ? nullptr : w.ids,
               plan.wants(w.kind, FileLayout::Binary));
  if (!grid.root()) {
    serve_panels(m, grid);
    return;
  }
  MatrixToWrite gathered = w;
  gathered.make_rows = [&](bool upper) -> std::unique_ptr<RowSource> {
    return std::make_unique<GatheredRows>(m, grid, upper);
  };
  try {
    write_outputs(plan, gathered);
  } catch (...) {
    grid.broadcast(kFailed);
    throw;
  }
  grid.broadcast(kDone);
}

}  // namespace gm
