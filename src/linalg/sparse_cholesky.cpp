#include "linalg/sparse_cholesky.hpp"

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/error.hpp"

namespace gm {

struct SparseCholesky::Cholmod {
  cholmod_common c{};
  cholmod_sparse* a = nullptr;
  cholmod_factor* f = nullptr;
  Cholmod() {
    cholmod_l_start(&c);
    c.print = 0;
    // A simplicial factor: plain compressed columns to copy, and no BLAS, whose threads could
    // change the values.
    c.supernodal = CHOLMOD_SIMPLICIAL;
    c.final_ll = 1;
    // AMD alone: the analysis must stay cheap where the factor would be too dense to make (a
    // caller then takes another way), and METIS, which CHOLMOD tries next, is not.
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_AMD;
  }
  ~Cholmod() {
    if (f != nullptr) cholmod_l_free_factor(&f, &c);
    if (a != nullptr) cholmod_l_free_sparse(&a, &c);
    cholmod_l_finish(&c);
  }
  Cholmod(const Cholmod&) = delete;
  Cholmod& operator=(const Cholmod&) = delete;

  void check(const char* step) const {
    if (c.status == CHOLMOD_OUT_OF_MEMORY) {
      throw Error(ErrorKind::Allocation,
                  std::string("out of memory in the sparse Cholesky factor (") + step + ")");
    }
    if (c.status < CHOLMOD_OK) {
      throw Error(ErrorKind::Degenerate, std::string("the sparse Cholesky factor failed (") + step +
                                             ", CHOLMOD status " + std::to_string(c.status) + ")");
    }
  }
};

namespace {

// The elimination tree of the matrix whose lower triangle has the elements (row[e], col[e]),
// row > col, by Liu's method with path compression over the rows in ascending order.
std::vector<std::int64_t> elimination_tree(std::int64_t n, const std::vector<std::int64_t>& start,
                                           const std::vector<std::int64_t>& col) {
  std::vector<std::int64_t> parent(static_cast<std::size_t>(n), -1), ancestor(parent.size(), -1);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t e = start[i]; e < start[i + 1]; ++e) {
      for (std::int64_t j = col[e]; j != -1 && j < i;) {
        const std::int64_t next = ancestor[j];
        ancestor[j] = i;
        if (next == -1) parent[j] = i;
        j = next;
      }
    }
  }
  return parent;
}

}  // namespace

SparseCholesky::SparseCholesky(const SparseLower& a)
    : cholmod_(std::make_unique<Cholmod>()), n_(a.n()) {
  cholmod_common* c = &cholmod_->c;
  // The rows of the lower triangle are the columns of the upper one (stype 1).
  const auto n = static_cast<std::size_t>(n_);
  const auto nnz = static_cast<std::size_t>(a.nnz());
  cholmod_->a = cholmod_l_allocate_sparse(n, n, nnz, 1, 1, 1, CHOLMOD_REAL, c);
  cholmod_->check("allocation");
  auto* p = static_cast<SuiteSparse_long*>(cholmod_->a->p);
  auto* i = static_cast<SuiteSparse_long*>(cholmod_->a->i);
  auto* x = static_cast<double*>(cholmod_->a->x);
  for (std::size_t r = 0; r <= n; ++r) p[r] = a.start[r];
  for (std::size_t k = 0; k < nnz; ++k) i[k] = a.col[k];
  if (nnz > 0) std::memcpy(x, a.value.data(), nnz * sizeof(double));
  cholmod_->f = cholmod_l_analyze(cholmod_->a, c);
  cholmod_->check("ordering");
  flops_ = c->fl;
  const auto* perm = static_cast<const SuiteSparse_long*>(cholmod_->f->Perm);
  const auto* counts = static_cast<const SuiteSparse_long*>(cholmod_->f->ColCount);
  perm_.assign(perm, perm + n);
  count_.assign(counts, counts + n);

  // The lower triangle of P A P', row by row, for its elimination tree.
  std::vector<std::int64_t> place(n);
  for (std::size_t k = 0; k < n; ++k)
    place[static_cast<std::size_t>(perm_[k])] = static_cast<std::int64_t>(k);
  std::vector<std::int64_t> start(n + 1, 0), col(nnz);
  auto lower_of = [&](std::int64_t r, std::int64_t c2) {
    const std::int64_t pr = place[static_cast<std::size_t>(r)],
                       pc = place[static_cast<std::size_t>(c2)];
    return std::pair{std::max(pr, pc), std::min(pr, pc)};
  };
  for (std::int64_t r = 0; r < n_; ++r) {
    for (std::int64_t e = a.start[r]; e < a.start[r + 1]; ++e)
      ++start[lower_of(r, a.col[e]).first + 1];
  }
  for (std::size_t r = 0; r < n; ++r) start[r + 1] += start[r];
  std::vector<std::int64_t> next(start.begin(), start.end() - 1);
  for (std::int64_t r = 0; r < n_; ++r) {
    for (std::int64_t e = a.start[r]; e < a.start[r + 1]; ++e) {
      const auto [pr, pc] = lower_of(r, a.col[e]);
      col[next[pr]++] = pc;
    }
  }
  parent_ = elimination_tree(n_, start, col);
}

SparseCholesky::~SparseCholesky() = default;
SparseCholesky::SparseCholesky(SparseCholesky&&) noexcept = default;
SparseCholesky& SparseCholesky::operator=(SparseCholesky&&) noexcept = default;

int SparseCholesky::factorize() {
  cholmod_common* c = &cholmod_->c;
  cholmod_factor* f = cholmod_->f;
  cholmod_l_factorize(cholmod_->a, f, c);
  if (c->status == CHOLMOD_NOT_POSDEF) return static_cast<int>(f->minor) + 1;
  cholmod_->check("factorisation");
  // Packed, monotonic columns of L L'.
  cholmod_l_change_factor(CHOLMOD_REAL, 1, 0, 1, 1, f, c);
  cholmod_->check("factorisation");
  const auto n = static_cast<std::size_t>(n_);
  const auto* fp = static_cast<const SuiteSparse_long*>(f->p);
  const auto* fi = static_cast<const SuiteSparse_long*>(f->i);
  const auto* fx = static_cast<const double*>(f->x);
  start_.assign(fp, fp + n + 1);
  row_.assign(fi, fi + fp[n]);
  value_.assign(fx, fx + fp[n]);
  cholmod_.reset();
  return 0;
}

long double SparseCholesky::log_determinant_extended() const {
  // Summed in extended precision: many terms of one size (log 1/sqrt 2 over the parents, say)
  // would add their roundings up in double, to 1e-10 over a few thousand.
  long double sum = 0.0L;
  for (std::int64_t j = 0; j < n_; ++j)
    sum += std::log(value_[static_cast<std::size_t>(start_[j])]);
  return 2.0L * sum;
}

void SparseCholesky::reach(const std::int64_t* b_row, std::int64_t count, Work& w) const {
  if (w.mark.size() != static_cast<std::size_t>(n_)) {
    w.y.assign(static_cast<std::size_t>(n_), 0.0);
    w.mark.assign(static_cast<std::size_t>(n_), 0);
  }
  w.reach.clear();
  for (std::int64_t e = 0; e < count; ++e) {
    for (std::int64_t j = b_row[e]; j >= 0 && !w.mark[j]; j = parent_[j]) {
      w.mark[j] = 1;
      w.reach.push_back(j);
    }
  }
  // A parent comes after its children: ascending rows are an order the solve may take.
  std::sort(w.reach.begin(), w.reach.end());
  for (const std::int64_t j : w.reach) w.mark[j] = 0;
}

void SparseCholesky::lower_solve(const std::int64_t* b_row, const double* b_value,
                                 std::int64_t count, Work& w, std::vector<std::int64_t>& y_row,
                                 std::vector<double>& y_value) const {
  reach(b_row, count, w);
  for (std::int64_t e = 0; e < count; ++e) w.y[b_row[e]] = b_value[e];
  y_row.assign(w.reach.begin(), w.reach.end());
  y_value.resize(w.reach.size());
  for (std::size_t r = 0; r < w.reach.size(); ++r) {
    const std::int64_t j = w.reach[r];
    const double yj = w.y[j] / value_[static_cast<std::size_t>(start_[j])];
    for (std::int64_t k = start_[j] + 1; k < start_[j + 1]; ++k) w.y[row_[k]] -= value_[k] * yj;
    y_value[r] = yj;
    w.y[j] = 0.0;
  }
}

}  // namespace gm
