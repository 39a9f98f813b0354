#pragma once
// Writing a distributed matrix in the files of the one-process run: the root asks for one row
// panel (a block row of nb rows) at a time, the processes of that panel's grid row send their
// parts to it, and the writers read the panel's rows in order. No process holds more than one
// panel of n x nb values beyond its own part.

#include <cstdint>
#include <memory>
#include <vector>

#include "mpi/dist_matrix.hpp"
#include "mpi/process_grid.hpp"
#include "output/output_plan.hpp"
#include "output/row_source.hpp"

namespace gm {

// The rows of a distributed matrix on the root, gathered panel by panel as they are asked for.
class GatheredRows final : public RowSource {
 public:
  // upper: only the elements from the diagonal on are gathered.
  GatheredRows(const DistMatrix& m, const ProcessGrid& grid, bool upper);
  std::int64_t rows() const override { return m_.n(); }
  std::int64_t cols() const override { return m_.n(); }
  const double* row(std::int64_t i) override;

 private:
  void load(std::int64_t panel);
  const DistMatrix& m_;
  const ProcessGrid& grid_;
  bool upper_;
  std::vector<double> panel_;  // nb rows of n values, row-major
  std::vector<double> part_;
  std::int64_t begin_ = 0, end_ = 0;
};

// Writes every file the plan asks for w.kind from the distributed matrix m (every process takes
// part; the root writes). A failure on the root stops every process.
void write_distributed(OutputPlan& plan, const MatrixToWrite& w, const DistMatrix& m,
                       const ProcessGrid& grid);

}  // namespace gm
