#pragma once
// G and A11 in ScaLAPACK's block-cyclic layout over the processes of an MPI job: every step the
// processes take together, the files written by the root from row panels gathered as they are
// asked for, the log from the root alone. Every process reads the whole genotype data.

#include "app/layouts/g_layout.hpp"
#include "mpi/dist_matrix.hpp"
#include "mpi/node_cores.hpp"
#include "mpi/process_grid.hpp"

namespace gm {

class DistributedLayout final : public GLayout, public WholeMatrixOps {
 public:
  explicit DistributedLayout(const ProcessGrid& grid) : grid_(grid) {}
  // A layout that already holds G and A11, distributed with the same block size.
  DistributedLayout(const ProcessGrid& grid, DistMatrix g, DistMatrix a11)
      : grid_(grid), nb_(g.nb()), g_(std::move(g)), a11_(std::move(a11)) {}

  LayoutSupport support() const override {
    return {.name = "gmatrix-mpi (G held in blocks over the processes)"};
  }
  // Collective: the processes of the job on this process's node share its cores.
  NodeCores cores() const override { return node_cores(MPI_COMM_WORLD); }
  void name_outputs(OutputPlan&) override {}
  // The block size follows the number of used animals, known to every process from here on.
  void place(std::int64_t n, Console& console) override;
  void on_writer(const std::function<void()>& step) override { grid_.on_root(step); }
  bool writer() const override { return grid_.root(); }

  // A11 made for each process's columns; the A file (the dense A of the whole pedigree) is made
  // and written on the root alone.
  AStats make_a11(const A11Source& in, OutputPlan& outputs,
                  const std::vector<std::int64_t>& rows) override;
  void make_g(const ProductSource& in) override;
  std::optional<GCorners> corners() const override;
  GStats g_stats(const ProductSource& in, const AdjustSettings& adjust,
                 const std::vector<std::int64_t>& rows) const override;
  // Tile by tile: a tile is one nb x nb block of the global matrix, contiguous in the local array.
  void adjust(const AdjustPlan& steps) override;
  void write(OutputPlan& outputs, const MatrixToWrite& w, Held which) override;

  WholeMatrixOps* whole_ops() override { return this; }
  double mean_diagonal(Held which) const override;
  int factor(Held which) override;
  double eigenvalue_bound(Held which) const override;
  double log_determinant(Held which) const override;
  int invert(Held which) override;
  std::vector<double> unfactored_row(Held which, std::int64_t r) const override;
  void combine(double tau, double omega) override;
  void release(Held which) override { held(which).release(); }

  const DistMatrix& held_matrix(Held which) const { return held(which); }

 private:
  DistMatrix& held(Held which) { return which == Held::G ? g_ : a11_; }
  const DistMatrix& held(Held which) const { return which == Held::G ? g_ : a11_; }
  const ProcessGrid& grid_;
  int nb_ = 1;
  DistMatrix g_;
  DistMatrix a11_;
};

}  // namespace gm
