#pragma once
// Where G lives during a run: the whole matrix in one process, the row block of a part of a split
// run, or the block-cyclic matrix over the processes of a distributed run. The phases
// (run_phases.cpp) are written once over this interface; a layout provides only what differs:
// where the rows of G (and of A11) are held and how they are made, how sums over them are formed,
// how their rows reach the writers, how the Cholesky factor and the inverse are taken, and which
// steps it can do at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/run_plan.hpp"
#include "config/settings.hpp"
#include "genomic/adjust_g.hpp"
#include "input/genotype_store.hpp"
#include "linalg/matrix.hpp"
#include "linalg/threads.hpp"
#include "markers/marker_matrix.hpp"
#include "output/output_plan.hpp"
#include "pedigree/pedigree.hpp"
#include "support/console.hpp"
#include "support/content_hash.hpp"

namespace gm {

// The symmetric matrices a layout holds: G (then its factor, then its inverse) and A11 (then the
// factor and inverse of A22, then tau G-inverse - omega A22-inverse).
enum class Held { G, A11 };

// What a layout can make. A run asks for nothing else: the plan is checked against it before any
// input is read (check_layout_support).
struct LayoutSupport {
  // The whole G at hand: the inverse, the log-determinant, the single-step matrices, and the
  // files of the whole G, A and M. Without it, a layout makes only rows of G for the triangular
  // G files (its own rows of them).
  bool whole_matrix = true;
  // The checks of quality control that read all of G in one process: duplicates, G's diagonal,
  // G against A22, the principal components and the report that shows them.
  bool g_checks = false;
  // A22-inverse as the Schur complement of the sparse A-inverse of the pruned pedigree
  // (pedigree/a22_inverse.hpp) where it is cheaper than inverting A22; without it, always from A22.
  bool sparse_a22_inverse = false;
  // How the layout names itself when it refuses ("a part of a split run (--part 2/4)").
  std::string name;
};

// Throws a Settings error that lists what the plan asks and the layout cannot make.
void check_layout_support(const RunPlan& plan, const OutputPlan& outputs,
                          const LayoutSupport& support);

// a becomes tau * g - omega * a over size elements: tau G-inverse - omega A22-inverse in A22's
// store.
void single_step_difference(double* a, const double* g, std::int64_t size, double tau,
                            double omega);

// The first and last k x k corner blocks of G (k = min(5, n)), for the log.
struct GCorners {
  Matrix first, last;
};

// What a layout that holds the whole matrix does with it (LayoutSupport::whole_matrix): in one
// process, or over the processes of a distributed run. A part of a split run holds a block of rows
// only and has none of it: the plan refuses every step that needs it before any input is read.
class WholeMatrixOps {
 public:
  virtual ~WholeMatrixOps() = default;
  // The Cholesky factor and the inverse of which, in its own store.
  virtual double mean_diagonal(Held which) const = 0;
  // LAPACK's status: 0, or the order of the first leading minor that is not positive definite.
  virtual int factor(Held which) = 0;
  // smallest_eigenvalue_bound of the factor of which.
  virtual double eigenvalue_bound(Held which) const = 0;
  virtual double log_determinant(Held which) const = 0;
  // The inverse from the factor, both triangles; LAPACK's status.
  virtual int invert(Held which) = 0;
  // Row r of which as it was before the factorisation, read from its strict lower triangle,
  // which the factorisation of the upper one leaves as it was (the diagonal element is not).
  virtual std::vector<double> unfactored_row(Held which, std::int64_t r) const = 0;
  // A11's store becomes tau * G - omega * A11, element by element (single_step_difference).
  virtual void combine(double tau, double omega) = 0;
  // which becomes m (n x n): the A22-inverse of the sparse path in A11's store, where
  // LayoutSupport::sparse_a22_inverse.
  virtual void hold(Held which, Matrix m);
};

// What A11 is made from: the pedigree, the pedigree key of each used animal (RunState::
// pedigree_keys), the adjustments that read it, and the names of the A file's rows ("$OUT_IDS" 1;
// null: the new IDs).
struct A11Source {
  const Pedigree& pedigree;
  const std::vector<std::int64_t>& keys;
  const AdjustSettings& adjust;
  const std::vector<std::string>* a_names = nullptr;
};

// What G = M M' is made from: the genotypes and the scaling of M.
struct ProductSource {
  const GenotypeStore& store;
  const MarkerScaling& mscale;
};

class GLayout {
 public:
  virtual ~GLayout() = default;

  virtual LayoutSupport support() const = 0;
  // The cores of this process and of the job's processes it shares its node with, for the
  // threads of the run (set_run_threads); but for a distributed run, a process alone.
  virtual NodeCores cores() const { return process_cores(); }
  // The names the layout writes under (a part's files carry its suffix).
  virtual void name_outputs(OutputPlan& outputs) = 0;
  // Where the layout puts the n rows of G, once the used animals are known; says so on the log
  // when there is something to say (a part's rows, the process grid).
  virtual void place(std::int64_t n, Console& console) = 0;
  // Runs a step that writes a file held by one process (the A file, the M file, the
  // log-determinant): here, or on the process that writes the files while the others wait.
  virtual void on_writer(const std::function<void()>& step) = 0;
  // Whether this process writes the files (and so needs what only the writers use).
  virtual bool writer() const = 0;

  // A11 of the used animals (and the A file, when it is asked for and A is made here), and what
  // the adjustments need of it: its diagonal, and its means over the regression rows (all when
  // empty).
  virtual AStats make_a11(const A11Source& in, OutputPlan& outputs,
                          const std::vector<std::int64_t>& rows) = 0;
  // Every input of the run has been read (their names, sizes and content hashes in inputs): a
  // part signs its files with them.
  virtual void inputs_read(const Settings&, const std::vector<FileDigest>&) {}
  // G = M M' from the genotype store.
  virtual void make_g(const ProductSource& in) = 0;
  // The corner blocks, when the layout can tell them (a part holds neither corner).
  virtual std::optional<GCorners> corners() const = 0;
  // What the adjustments need of G as it is after the product (rows: the regression rows).
  virtual GStats g_stats(const ProductSource& in, const AdjustSettings& adjust,
                         const std::vector<std::int64_t>& rows) const = 0;
  // Every step of the plan on every element of G held here, A11 blended in where asked.
  virtual void adjust(const AdjustPlan& steps) = 0;

  // Writes every file the plan asks for w.kind, from the rows of which.
  virtual void write(OutputPlan& outputs, const MatrixToWrite& w, Held which) = 0;

  // The operations on the whole matrix; null in a layout that holds a block of rows only.
  virtual WholeMatrixOps* whole_ops() { return nullptr; }
  virtual void release(Held which) = 0;
  // The whole matrix in this process, for the checks of G (LayoutSupport::g_checks); null in a
  // layout that holds it in pieces.
  virtual const Matrix* whole(Held) const { return nullptr; }

  // The lines after the last file: " Inversed G-matrix has been built successfully".
  virtual void close(Console& console);
};

// The whole-matrix operations of a layout that has them; a logic error in one that has not (the
// plan was checked against LayoutSupport before any input was read).
WholeMatrixOps& whole_ops(GLayout& layout);

}  // namespace gm
