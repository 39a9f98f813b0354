#include "pedigree/a22_inverse.hpp"

#include <algorithm>
#include <cmath>

#include "linalg/sparse_cholesky.hpp"
#include "linalg/threads.hpp"
#include "pedigree/ainverse.hpp"
#include "pedigree/ancestry.hpp"
#include "pedigree/pedigree_index.hpp"

namespace gm {

namespace {

// A row of W is held dense when at least one genotyped animal in kDenseShare has an element in
// it: contiguous loops over such rows run several times faster than the scattered loop over the
// elements of the sparse ones, and the dense rows (near the root of the elimination tree) cost
// n_g values each.
constexpr std::int64_t kDenseShare = 8;
// Columns of W made by one task.
constexpr std::int64_t kSolveBlock = 64;
// The cost of a floating-point operation of the sparse factor, solves and scattered products in
// that of one of the dense path (LAPACK's blocked factor and inverse, at the speed of BLAS), and
// the same for the products of the dense rows of W (contiguous, vectorised, but not blocked for
// the cache as BLAS is). Set from gm_pedigree_bench a22i on the simulator's pedigrees of 1 million
// animals (bench/a22_inverse.sh; 2 shared cores, one run each, so rough):
//   one generation over the founders, 20,000 genotyped: sparse 1.6 s, 132 MB; dense 760 s,
//     3,363 MB (estimate: sparse 3e-7 of dense); 3,000 genotyped: 0.25 s against 1.8 s;
//   four generations, 2,000 genotyped: 2.2 s against 1.9 s (both mostly A-inverse or A11);
//   four generations, 5,000 genotyped: dense 12 s, sparse not done after 300 s, where weights of
//     8 and 4 estimated 3.7 times the dense cost: they were at least 5 to 12 times too low, so
//     they are taken 16 times larger, and the rule leans to the dense path where it is unsure;
//   twenty generations: the factor fills in (1e4 times the dense cost and more).
constexpr double kScattered = 128.0;
constexpr double kDenseRows = 64.0;
// Below this many genotyped animals the dense path is taken without an estimate: it takes under
// half a second there (2,000 animals: 0.44 s for the factor and inverse), and it is the path
// whose values the files held before the sparse one was added.
constexpr std::int64_t kFewGenotyped = 2000;

bool has_repeats(std::vector<std::int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// A sparse matrix by columns, built from (row, column, value) elements.
struct Columns {
  std::vector<std::int64_t> start;
  std::vector<std::int32_t> row;
  std::vector<double> value;
};
struct Element {
  std::int32_t row, col;
  double value;
};
Columns by_columns(std::vector<Element> e, std::int64_t ncols) {
  std::sort(e.begin(), e.end(), [](const Element& a, const Element& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  Columns c;
  c.start.assign(static_cast<std::size_t>(ncols) + 1, 0);
  c.row.reserve(e.size());
  c.value.reserve(e.size());
  for (const Element& x : e) {
    ++c.start[static_cast<std::size_t>(x.col) + 1];
    c.row.push_back(x.row);
    c.value.push_back(x.value);
  }
  for (std::int64_t j = 0; j < ncols; ++j) c.start[j + 1] += c.start[j];
  return c;
}

// The columns of W made by one task: column j's rows and values.
struct SolvedBlock {
  std::vector<std::int64_t> start{0};
  std::vector<std::int32_t> row;
  std::vector<double> value;
};

}  // namespace

A22Sizes a22_sizes(const Pedigree& ped, const std::vector<std::int64_t>& idused) {
  const Ancestry an = ancestry(index_pedigree(ped), idused);
  return {static_cast<std::int64_t>(idused.size()), an.m};
}

std::optional<SparseA22Inverse> SparseA22Inverse::make(const Pedigree& ped,
                                                       const std::vector<std::int64_t>& idused,
                                                       A22Path path, A22Cost* cost) {
  const auto n = static_cast<std::int64_t>(idused.size());
  if (path == A22Path::Cheaper && n < kFewGenotyped) return std::nullopt;
  if (has_repeats(idused)) return std::nullopt;
  const Ancestry an = ancestry(index_pedigree(ped), idused);
  // The estimate needs only where the elements of A-inverse are: with every variance 1 they are
  // in the same places (but where contributions cancel), and the inbreeding of the ancestry,
  // which the dense path makes too, is spared when that path is taken.
  if (path == A22Path::Cheaper &&
      !build(an, ainverse_of_variances(an.sire, an.dam, std::vector<double>(an.m, 1.0)), true,
             cost)) {
    return std::nullopt;
  }
  const AInverse ai = ainverse(an.sire, an.dam);
  for (const double d : ai.d) {
    if (!(d > 0.0)) return std::nullopt;
  }
  return build(an, ai, false, nullptr);
}

std::optional<SparseA22Inverse> SparseA22Inverse::build(const Ancestry& an, const AInverse& ai,
                                                        bool estimate_only, A22Cost* cost) {
  const auto n = static_cast<std::int64_t>(an.node.size());
  const A22Path path = estimate_only ? A22Path::Cheaper : A22Path::Sparse;
  // Each pruned animal is a genotyped one (its used row) or one of the block 1 (its place there).
  std::vector<std::int32_t> gcol(static_cast<std::size_t>(an.m), -1), q(gcol.size(), -1);
  for (std::int64_t k = 0; k < n; ++k) {
    if (an.node[k] >= 0) gcol[an.node[k]] = static_cast<std::int32_t>(k);
  }
  std::int32_t n1 = 0;
  for (std::int32_t v = 0; v < an.m; ++v) {
    if (gcol[v] < 0) q[v] = n1++;
  }
  SparseLower a11;
  a11.start.assign(static_cast<std::size_t>(n1) + 1, 0);
  std::vector<Element> cross, a22;  // A^12 (row in block 1, column genotyped), A^22
  const SparseLower& lower = ai.lower;
  for (std::int32_t r = 0; r < an.m; ++r) {
    for (std::int64_t e = lower.start[r]; e < lower.start[r + 1]; ++e) {
      const std::int32_t c = lower.col[e];
      const double v = lower.value[e];
      if (gcol[r] < 0 && gcol[c] < 0) {
        a11.col.push_back(q[c]);
        a11.value.push_back(v);
      } else if (gcol[r] < 0) {
        cross.push_back({q[r], gcol[c], v});
      } else if (gcol[c] < 0) {
        cross.push_back({q[c], gcol[r], v});
      } else {
        a22.push_back({gcol[r], gcol[c], v});
        if (r != c) a22.push_back({gcol[c], gcol[r], v});
      }
    }
    if (gcol[r] < 0) a11.start[q[r] + 1] = a11.nnz();
  }
  // A used animal outside the pedigree is an unrelated founder.
  for (std::int64_t k = 0; k < n; ++k) {
    if (an.node[k] < 0)
      a22.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(k), 1.0});
  }

  SparseA22Inverse out;
  out.n_ = n;
  const Columns a22c = by_columns(std::move(a22), n);
  out.a22_start_ = a22c.start;
  out.a22_row_ = a22c.row;
  out.a22_value_ = a22c.value;
  // log det A of the pruned pedigree, kept in extended precision to be added to the factor's (the
  // two nearly cancel).
  const long double logdet_a = ai.logdet_a_extended();
  out.logdet_ = static_cast<double>(logdet_a);
  out.w_start_.assign(static_cast<std::size_t>(n1) + 1, 0);
  if (n1 == 0) return out;

  SparseCholesky chol(a11);
  a11 = SparseLower();
  // A^12 by columns, its rows in the factor's order.
  std::vector<std::int32_t> place(static_cast<std::size_t>(n1));
  for (std::int32_t k = 0; k < n1; ++k) place[chol.order()[k]] = k;
  for (Element& x : cross) x.row = place[x.row];
  const Columns b = by_columns(std::move(cross), n);
  std::vector<std::int64_t> b_rows(b.row.begin(), b.row.end());

  // The shape of W from the elimination tree, for the cost of the path before any number is made.
  std::vector<std::int64_t> count(static_cast<std::size_t>(n1), 0);
  const auto nd = static_cast<double>(n);
  const double dense_cost = nd * nd * nd;
  double solve_flops = 0.0;
  // Where the factor or the solves alone cost more than the dense path, the count stops there.
  const bool dearer = path == A22Path::Cheaper && kScattered * chol.factor_flops() >= dense_cost;
  if (!dearer) {
    SparseCholesky::Work w;
    for (std::int64_t j = 0; j < n; ++j) {
      if (path == A22Path::Cheaper &&
          kScattered * (chol.factor_flops() + solve_flops) >= dense_cost) {
        break;
      }
      chol.reach(b_rows.data() + b.start[j], b.start[j + 1] - b.start[j], w);
      for (const std::int64_t k : w.reach) {
        ++count[k];
        solve_flops += 2.0 * static_cast<double>(chol.column_counts()[k]);
      }
    }
  }
  std::vector<std::int32_t> dense(static_cast<std::size_t>(n1), -1);
  std::int32_t ndense = 0;
  double product_flops = 0.0;
  for (std::int32_t k = 0; k < n1; ++k) {
    if (count[k] * kDenseShare >= n) {
      dense[k] = ndense++;
      count[k] = 0;
    } else {
      product_flops += 2.0 * static_cast<double>(count[k]) * static_cast<double>(count[k]);
    }
  }
  const A22Cost estimate{
      .sparse = kScattered * (chol.factor_flops() + solve_flops + product_flops) +
                kDenseRows * 2.0 * ndense * nd * nd,
      .dense = dense_cost};
  if (cost != nullptr) *cost = estimate;
  if (estimate_only) {
    if (dearer || !(estimate.sparse < estimate.dense)) return std::nullopt;
    return SparseA22Inverse();
  }

  if (chol.factorize() != 0) return std::nullopt;
  out.logdet_ = static_cast<double>(logdet_a + chol.log_determinant_extended());

  // W = L^-1 P A^12, a block of columns per task.
  const std::int64_t nblocks = (n + kSolveBlock - 1) / kSolveBlock;
  std::vector<SolvedBlock> solved(static_cast<std::size_t>(nblocks));
  std::vector<WorkerSlot<SparseCholesky::Work>> work(
      static_cast<std::size_t>(block_workers(nblocks)));
  std::vector<WorkerSlot<std::vector<std::int64_t>>> rows(work.size());
  std::vector<WorkerSlot<std::vector<double>>> values(work.size());
  run_blocks(nblocks, {.work =
                           [&](std::int64_t blk, int worker) {
                             SolvedBlock& s = solved[static_cast<std::size_t>(blk)];
                             std::vector<std::int64_t>& y_row = rows[worker].value;
                             std::vector<double>& y_value = values[worker].value;
                             const std::int64_t j1 = std::min(n, (blk + 1) * kSolveBlock);
                             for (std::int64_t j = blk * kSolveBlock; j < j1; ++j) {
                               chol.lower_solve(
                                   b_rows.data() + b.start[j], b.value.data() + b.start[j],
                                   b.start[j + 1] - b.start[j], work[worker].value, y_row, y_value);
                               s.row.insert(s.row.end(), y_row.begin(), y_row.end());
                               s.value.insert(s.value.end(), y_value.begin(), y_value.end());
                               s.start.push_back(static_cast<std::int64_t>(s.row.size()));
                             }
                           },
                       .put = nullptr});

  // The rows of W: dense where many genotyped animals share them, else sparse.
  out.wd_ = Matrix(n, ndense, "dense rows of W");
  for (std::int32_t k = 0; k < n1; ++k) out.w_start_[k + 1] = out.w_start_[k] + count[k];
  out.w_col_.resize(static_cast<std::size_t>(out.w_start_[n1]));
  out.w_value_.resize(out.w_col_.size());
  std::vector<std::int64_t> next(out.w_start_.begin(), out.w_start_.end() - 1);
  for (std::int64_t blk = 0; blk < nblocks; ++blk) {
    SolvedBlock& s = solved[static_cast<std::size_t>(blk)];
    for (std::size_t c = 0; c + 1 < s.start.size(); ++c) {
      const auto j = static_cast<std::int32_t>(blk * kSolveBlock + static_cast<std::int64_t>(c));
      for (std::int64_t e = s.start[c]; e < s.start[c + 1]; ++e) {
        const std::int32_t k = s.row[e];
        if (dense[k] >= 0) {
          out.wd_(j, dense[k]) = s.value[e];
        } else {
          out.w_col_[next[k]] = j;
          out.w_value_[next[k]++] = s.value[e];
        }
      }
    }
    s = SolvedBlock();
  }
  return out;
}

void SparseA22Inverse::columns(std::int64_t c0, std::int64_t c1, double* out) const {
  const std::int64_t n = n_, w = c1 - c0;
  std::fill(out, out + n * w, 0.0);
  for (std::int64_t j = c0; j < c1; ++j) {
    for (std::int64_t e = a22_start_[j]; e < a22_start_[j + 1]; ++e) {
      out[(j - c0) * n + a22_row_[e]] = a22_value_[e];
    }
  }
  // out -= W'W over the rows of W in ascending order for every element, the dense rows first; the
  // threads take ranges of the columns. (BLAS would round an element differently with the block
  // of columns it is asked in, and with its threads.)
  const auto n1 = static_cast<std::int64_t>(w_start_.size()) - 1;
  const auto parts = static_cast<unsigned>(std::clamp<std::int64_t>(thread_count(), 1, w));
  run_on_threads(parts, [&](unsigned t) {
    const auto a = static_cast<std::int32_t>(c0 + w * t / parts);
    const auto z = static_cast<std::int32_t>(c0 + w * (t + 1) / parts);
    for (std::int32_t j = a; j < z; ++j) {
      double* __restrict col = out + (j - c0) * n;
      for (std::int64_t r = 0; r < wd_.cols(); ++r) {
        const double wj = wd_(j, r);
        if (wj == 0.0) continue;
        const double* __restrict wr = wd_.data() + r * n;
        for (std::int64_t i = 0; i < n; ++i) col[i] -= wr[i] * wj;
      }
    }
    for (std::int64_t k = 0; k < n1; ++k) {
      const std::int32_t* first = w_col_.data() + w_start_[k];
      const std::int32_t* last = w_col_.data() + w_start_[k + 1];
      const double* val = w_value_.data() + w_start_[k];
      const std::int32_t* lo = std::lower_bound(first, last, a);
      for (const std::int32_t* p = lo; p < last && *p < z; ++p) {
        const double wj = val[p - first];
        double* __restrict col = out + (*p - c0) * n;
        for (const std::int32_t* e = first; e < last; ++e) col[*e] -= val[e - first] * wj;
      }
    }
  });
}

Matrix SparseA22Inverse::whole() const {
  Matrix m(n_, n_, "A22-inverse");
  columns(0, n_, m.data());
  return m;
}

}  // namespace gm
