// A11 without the dense A, by the indirect method of Colleau: with T = (I - P)^-1 (P holding 0.5
// at the parents of each animal), A = T D T', so a column of A is two sweeps through the pedigree:
// y = T' x from the offspring to the founders, then w = T D y from the founders to the offspring.
// Only the used animals and their ancestors take part (their A is the same as in the whole
// pedigree), and many columns are swept together, each pedigree node holding one short row of
// values, so that every pass over the pedigree serves a whole block of used animals.
//
// Where the live animals of the ancestry fit (relationship_window.hpp), A11 is instead read from
// the tabular method over the live animals, the used ones kept to the end: one pass, whose cost
// does not grow with the depth of the pedigree as the sweeps' (and their inbreeding's) does.

#include <algorithm>
#include <functional>

#include "linalg/threads.hpp"
#include "pedigree/ancestry.hpp"
#include "pedigree/inbreeding.hpp"
#include "pedigree/pedigree.hpp"
#include "pedigree/pedigree_index.hpp"
#include "pedigree/relationship_square.hpp"
#include "pedigree/relationship_window.hpp"

namespace gm {

namespace {

// Columns per sweep: as many as a work area of about 1 GB holds (fewer passes over the pedigree),
// a multiple of 8 so that the rows vectorise, and no more than there are columns.
std::int64_t block_width(std::int64_t m, std::int64_t ncols) {
  constexpr std::int64_t kBudget = std::int64_t{1} << 30;
  std::int64_t b = kBudget / (8 * (m + 1));
  b = std::clamp<std::int64_t>(b / 8 * 8, 8, 512);
  return std::min(b, (ncols + 7) / 8 * 8);
}

// The columns of a block are independent, so the threads share one work area, each sweeping its
// own range of the columns (whole cache lines) through every row; the values do not depend on how
// the columns are split.
class ColleauSweeps {
 public:
  ColleauSweeps(const Ancestry& an, std::vector<double> d, std::int64_t width)
      : an_(an), d_(std::move(d)), b_(width), touched_(an.m, 0) {
    w_ = allocate("A11 work area", [&] {
      return std::vector<double>(static_cast<std::size_t>((an.m + 1) * width), 0.0);
    });
    parts_ = std::clamp<std::int64_t>(thread_count(), 1, width / 8);
  }

  // Column c of the result is A times the unit vector of node nodes[c]; row v of the result is
  // result(v)[0 .. count).
  void run(const std::int32_t* nodes, std::int64_t count) {
    reach_ancestors(nodes, count);
    run_on_threads(static_cast<unsigned>(parts_), [&](std::int64_t k) {
      const std::int64_t lines = b_ / 8;
      sweep(nodes, count, lines * k / parts_ * 8, lines * (k + 1) / parts_ * 8);
    });
    for (const std::int32_t v : reached_) touched_[v] = 0;
  }
  const double* result(std::int32_t v) const { return w_.data() + v * b_; }

 private:
  double* row(std::int32_t v) { return w_.data() + v * b_; }

  // The block's nodes and their ancestors: the rows the sweep up reaches.
  void reach_ancestors(const std::int32_t* nodes, std::int64_t count) {
    reached_.clear();
    top_ = 0;
    auto reach = [&](std::int32_t v) {
      if (v == an_.m || touched_[v]) return;
      touched_[v] = 1;
      reached_.push_back(v);
    };
    for (std::int64_t c = 0; c < count; ++c) {
      reach(nodes[c]);
      top_ = std::max(top_, nodes[c]);
    }
    for (std::size_t k = 0; k < reached_.size(); ++k) {
      reach(an_.psire[reached_[k]]);
      reach(an_.pdam[reached_[k]]);
    }
  }

  // Both sweeps for the columns [c0, c1).
  void sweep(const std::int32_t* nodes, std::int64_t count, std::int64_t c0, std::int64_t c1) {
    for (const std::int32_t v : reached_) std::fill(row(v) + c0, row(v) + c1, 0.0);
    for (std::int64_t c = c0; c < std::min(c1, count); ++c) row(nodes[c])[c] += 1.0;
    up(c0, c1);
    down(c0, c1);
  }

  // y = T' x: from the youngest node down, each node passes half of its row to each parent. Only
  // ancestors of the block's nodes are reached; the others are left as they are.
  void up(std::int64_t c0, std::int64_t c1) {
    for (std::int32_t v = top_; v >= 0; --v) {
      if (!touched_[v]) continue;
      const double* __restrict r = row(v);
      for (const std::int32_t p : {an_.psire[v], an_.pdam[v]}) {
        if (p == an_.m) continue;
        double* __restrict rp = row(p);
        for (std::int64_t c = c0; c < c1; ++c) rp[c] += 0.5 * r[c];
      }
    }
  }

  // w = T D y: from the founders up, each row is D times its own y plus the mean of its parents.
  void down(std::int64_t c0, std::int64_t c1) {
    for (std::int32_t v = 0; v < an_.m; ++v) {
      double* __restrict r = row(v);
      const double* __restrict s = row(an_.psire[v]);
      const double* __restrict d = row(an_.pdam[v]);
      if (touched_[v]) {
        const double dv = d_[v];
        for (std::int64_t c = c0; c < c1; ++c) r[c] = dv * r[c] + 0.5 * (s[c] + d[c]);
      } else {
        for (std::int64_t c = c0; c < c1; ++c) r[c] = 0.5 * (s[c] + d[c]);
      }
    }
  }

  const Ancestry& an_;
  std::vector<double> d_;
  std::int64_t b_;
  std::int64_t parts_ = 1;  // threads, each with its range of columns
  std::vector<double> w_;   // (m + 1) rows of b_ values; row m stays zero
  std::vector<char> touched_;
  std::vector<std::int32_t> reached_;
  std::int32_t top_ = 0;
};

// The column of an animal outside the pedigree: 1.0 at its own row and at the other rows of its
// ID (one animal listed more than once), 0.0 elsewhere.
void outside_column(const Ancestry& an, const std::vector<std::int64_t>& idused, std::int64_t k,
                    std::vector<double>& col) {
  for (std::size_t l = 0; l < col.size(); ++l) {
    col[l] = an.node[l] < 0 && idused[l] == idused[k] ? 1.0 : 0.0;
  }
}

template <class Window>
void columns_from_window(const Window& live, const Ancestry& an,
                         const std::vector<std::int64_t>& idused,
                         const std::vector<std::int64_t>& cols,
                         const std::function<void(std::int64_t, const double*)>& take) {
  std::vector<double> col(idused.size(), 0.0);
  for (const std::int64_t k : cols) {
    const std::int32_t u = an.node[k];
    if (u < 0) {
      outside_column(an, idused, k, col);
    } else {
      // An animal outside the pedigree is an unrelated founder: its rows stay 0.
      for (std::size_t l = 0; l < col.size(); ++l) {
        col[l] = an.node[l] >= 0 ? live.kept(u, an.node[l]) : 0.0;
      }
    }
    take(k, col.data());
  }
}

}  // namespace

void a11_columns(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                 const std::vector<std::int64_t>& cols,
                 const std::function<void(std::int64_t, const double*)>& take,
                 std::int64_t window_bytes) {
  const std::int64_t n = static_cast<std::int64_t>(idused.size());
  Ancestry an;
  {
    const PedigreeIndex ix = index_pedigree(ped);
    an = ancestry(ix, idused);
  }
  std::vector<char> keep(static_cast<std::size_t>(an.m), 0);
  for (const std::int32_t v : an.node) {
    if (v >= 0) keep[v] = 1;
  }
  // The square where it fits (the faster), else the triangle in half the memory.
  if (RelationshipSquare square(an.sire, an.dam, keep); square.bytes() <= window_bytes) {
    square.run();
    columns_from_window(square, an, idused, cols, take);
    return;
  }
  if (RelationshipWindow half(an.sire, an.dam, keep); half.bytes() <= window_bytes) {
    half.run();
    columns_from_window(half, an, idused, cols, take);
    return;
  }
  std::vector<double> d = mendelian_variances(an.sire, an.dam);

  // The distinct nodes of the asked animals, oldest first, so that one block holds animals of
  // about the same generation with many common ancestors; and the asked animals of each node.
  std::vector<std::pair<std::int32_t, std::int64_t>> by_node;  // (node, used animal)
  std::vector<std::int64_t> outside;                           // asked animals not in the pedigree
  for (const std::int64_t k : cols) {
    if (an.node[k] >= 0) {
      by_node.emplace_back(an.node[k], k);
    } else {
      outside.push_back(k);
    }
  }
  std::sort(by_node.begin(), by_node.end());
  std::vector<std::int32_t> nodes;
  std::vector<std::size_t> first_use;  // start of each node's used animals in by_node
  for (std::size_t u = 0; u < by_node.size(); ++u) {
    if (u == 0 || by_node[u].first != by_node[u - 1].first) {
      nodes.push_back(by_node[u].first);
      first_use.push_back(u);
    }
  }
  first_use.push_back(by_node.size());

  std::vector<double> col(static_cast<std::size_t>(n), 0.0);
  const std::int64_t nnodes = static_cast<std::int64_t>(nodes.size());
  if (nnodes > 0) {
    const std::int64_t width = block_width(an.m, nnodes);
    ColleauSweeps sweeps(an, std::move(d), width);
    for (std::int64_t first = 0; first < nnodes; first += width) {
      const std::int64_t count = std::min(width, nnodes - first);
      sweeps.run(nodes.data() + first, count);
      for (std::int64_t c = 0; c < count; ++c) {
        // An animal outside the pedigree is an unrelated founder: its rows stay 0.
        for (std::int64_t k = 0; k < n; ++k) {
          col[k] = an.node[k] >= 0 ? sweeps.result(an.node[k])[c] : 0.0;
        }
        for (std::size_t u = first_use[first + c]; u < first_use[first + c + 1]; ++u) {
          take(by_node[u].second, col.data());
        }
      }
    }
  }
  for (const std::int64_t k : outside) {
    outside_column(an, idused, k, col);
    take(k, col.data());
  }
}

Matrix a11_indirect(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                    std::int64_t window_bytes) {
  const std::int64_t n = static_cast<std::int64_t>(idused.size());
  Matrix a11(n, n, "amat(2)");
  std::vector<std::int64_t> all(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) all[k] = k;
  a11_columns(
      ped, idused, all,
      [&](std::int64_t k, const double* col) { std::copy(col, col + n, a11.data() + k * n); },
      window_bytes);
  return a11;
}

}  // namespace gm
