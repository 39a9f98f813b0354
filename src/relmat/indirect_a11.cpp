// A11 without the dense A, by the indirect method of Colleau: with T = (I - P)^-1 (P holding 0.5
// at the parents of each animal), A = T D T', so a column of A is two sweeps through the pedigree:
// y = T' x from the offspring to the founders, then w = T D y from the founders to the offspring.
// Only the used animals and their ancestors take part (their A is the same as in the whole
// pedigree), and many columns are swept together, each pedigree node holding one short row of
// values, so that every pass over the pedigree serves a whole block of used animals.

#include <algorithm>
#include <functional>

#include "relmat/inbreeding.hpp"
#include "relmat/pedigree.hpp"
#include "relmat/pedigree_index.hpp"

namespace gm {

namespace {

// The used animals and their ancestors, numbered parents first. Unknown parents point at node m,
// a row of zeros in the sweeps.
struct Ancestry {
  std::int32_t m = 0;
  std::vector<std::int32_t> sire, dam;    // -1 when unknown (for the inbreeding)
  std::vector<std::int32_t> psire, pdam;  // m when unknown (for the sweeps)
  std::vector<std::int32_t> node;         // node of each used animal, -1 when not in the pedigree
};

Ancestry ancestry(const PedigreeIndex& ix, const std::vector<std::int64_t>& idused) {
  const std::size_t npdg = ix.sire.size();
  Ancestry an;
  std::vector<std::int32_t> node_of_row(npdg, -1);
  std::vector<std::int32_t> stack;
  auto reach = [&](std::int32_t r) {
    if (r >= 0 && node_of_row[r] == -1) {
      node_of_row[r] = -2;  // marked, numbered below
      stack.push_back(r);
    }
  };
  for (const std::int64_t id : idused) reach(ix.find(id));
  while (!stack.empty()) {
    const std::int32_t r = stack.back();
    stack.pop_back();
    reach(ix.sire[r]);
    reach(ix.dam[r]);
  }
  for (const std::int32_t r : ix.order) {
    if (node_of_row[r] == -2) node_of_row[r] = an.m++;
  }
  an.sire.resize(an.m);
  an.dam.resize(an.m);
  for (const std::int32_t r : ix.order) {
    const std::int32_t v = node_of_row[r];
    if (v < 0) continue;
    an.sire[v] = ix.sire[r] >= 0 ? node_of_row[ix.sire[r]] : -1;
    an.dam[v] = ix.dam[r] >= 0 ? node_of_row[ix.dam[r]] : -1;
  }
  an.psire = an.sire;
  an.pdam = an.dam;
  for (std::int32_t v = 0; v < an.m; ++v) {
    if (an.psire[v] < 0) an.psire[v] = an.m;
    if (an.pdam[v] < 0) an.pdam[v] = an.m;
  }
  an.node.resize(idused.size());
  for (std::size_t k = 0; k < idused.size(); ++k) {
    const std::int32_t r = ix.find(idused[k]);
    an.node[k] = r >= 0 ? node_of_row[r] : -1;
  }
  return an;
}

// Columns per sweep: as many as a work area of about 1 GB holds (fewer passes over the pedigree),
// a multiple of 8 so that the rows vectorise, and no more than there are columns.
std::int64_t block_width(std::int64_t m, std::int64_t ncols) {
  constexpr std::int64_t kBudget = std::int64_t{1} << 30;
  std::int64_t b = kBudget / (8 * (m + 1));
  b = std::clamp<std::int64_t>(b / 8 * 8, 8, 512);
  return std::min(b, (ncols + 7) / 8 * 8);
}

class ColleauSweeps {
 public:
  ColleauSweeps(const Ancestry& an, std::vector<double> d, std::int64_t width)
      : an_(an), d_(std::move(d)), b_(width), touched_(an.m, 0) {
    w_ = allocate("A11 work area", [&] {
      return std::vector<double>(static_cast<std::size_t>((an.m + 1) * width), 0.0);
    });
  }

  // Column c of the result is A times the unit vector of node nodes[c]; row v of the result is
  // result(v)[0 .. count).
  void run(const std::int32_t* nodes, std::int64_t count) {
    std::int32_t top = 0;
    for (std::int64_t c = 0; c < count; ++c) {
      const std::int32_t v = nodes[c];
      if (!touched_[v]) start(v, nullptr);
      row(v)[c] += 1.0;
      top = std::max(top, v);
    }
    up(top);
    down();
  }
  const double* result(std::int32_t v) const { return w_.data() + v * b_; }

 private:
  double* row(std::int32_t v) { return w_.data() + v * b_; }

  // A row reached for the first time in a sweep up: x, or zeros when x is null.
  void start(std::int32_t v, const double* x) {
    double* r = row(v);
    if (x) {
      std::copy(x, x + b_, r);
    } else {
      std::fill(r, r + b_, 0.0);
    }
    touched_[v] = 1;
  }

  // y = T' x: from the youngest node down, each node passes half of its row to each parent. Only
  // ancestors of the block's nodes are reached; the others are left as they are.
  void up(std::int32_t top) {
    std::vector<double> half(b_);
    for (std::int32_t v = top; v >= 0; --v) {
      if (!touched_[v]) continue;
      const double* r = row(v);
      for (std::int64_t c = 0; c < b_; ++c) half[c] = 0.5 * r[c];
      for (const std::int32_t p : {an_.psire[v], an_.pdam[v]}) {
        if (p == an_.m) continue;
        if (!touched_[p]) {
          start(p, half.data());
        } else {
          double* __restrict rp = row(p);
          for (std::int64_t c = 0; c < b_; ++c) rp[c] += half[c];
        }
      }
    }
  }

  // w = T D y: from the founders up, each row is D times its own y plus the mean of its parents.
  void down() {
    for (std::int32_t v = 0; v < an_.m; ++v) {
      double* __restrict r = row(v);
      const double* __restrict s = row(an_.psire[v]);
      const double* __restrict d = row(an_.pdam[v]);
      if (touched_[v]) {
        const double dv = d_[v];
        for (std::int64_t c = 0; c < b_; ++c) r[c] = dv * r[c] + 0.5 * (s[c] + d[c]);
        touched_[v] = 0;
      } else {
        for (std::int64_t c = 0; c < b_; ++c) r[c] = 0.5 * (s[c] + d[c]);
      }
    }
  }

  const Ancestry& an_;
  std::vector<double> d_;
  std::int64_t b_;
  std::vector<double> w_;  // (m + 1) rows of b_ values; row m stays zero
  std::vector<char> touched_;
};

}  // namespace

void a11_columns(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                 const std::vector<std::int64_t>& cols,
                 const std::function<void(std::int64_t, const double*)>& take) {
  const std::int64_t n = static_cast<std::int64_t>(idused.size());
  Ancestry an;
  {
    const PedigreeIndex ix = index_pedigree(ped);
    an = ancestry(ix, idused);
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
  // The column of an animal outside the pedigree: 1.0 at its own row and at the other rows of its
  // ID (one animal listed more than once), 0.0 elsewhere.
  for (const std::int64_t k : outside) {
    for (std::int64_t l = 0; l < n; ++l) {
      col[l] = an.node[l] < 0 && idused[l] == idused[k] ? 1.0 : 0.0;
    }
    take(k, col.data());
  }
}

Matrix a11_indirect(const Pedigree& ped, const std::vector<std::int64_t>& idused) {
  const std::int64_t n = static_cast<std::int64_t>(idused.size());
  Matrix a11(n, n, "amat(2)");
  std::vector<std::int64_t> all(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) all[k] = k;
  a11_columns(ped, idused, all, [&](std::int64_t k, const double* col) {
    std::copy(col, col + n, a11.data() + k * n);
  });
  return a11;
}

}  // namespace gm
