// The dense A of all pedigree lines by the tabular method, and A11 taken from it. A is built in an
// order with parents first (the line order when the pedigree is so sorted) and then put into line
// order.

#include <algorithm>
#include <unordered_set>

#include "pedigree/pedigree.hpp"
#include "pedigree/pedigree_index.hpp"

namespace gm {

namespace {

// Animals placed per block of the tabular method.
constexpr std::int64_t kBlock = 64;

// The tabular method with rows and columns in placing order (parents first): sire[k] and dam[k]
// are the places of the parents of the animal at place k, -1 when unknown.
//
// Column k is formed from the columns of the parents over the rows placed in earlier blocks; the
// rows of the current block come from the upper triangle (column of the later one, row of the
// earlier one), which is complete as soon as that column is. At the end of each block its columns
// are mirrored into its rows, block row by block row, so that the writes are contiguous.
void tabular(Matrix& a, const std::vector<std::int32_t>& sire,
             const std::vector<std::int32_t>& dam) {
  const std::int64_t n = a.rows();
  auto upper = [&a](std::int64_t x, std::int64_t y) { return x < y ? a(x, y) : a(y, x); };
  for (std::int64_t k0 = 0; k0 < n; k0 += kBlock) {
    const std::int64_t k1 = std::min(n, k0 + kBlock);
    for (std::int64_t k = k0; k < k1; ++k) {
      double* ck = a.data() + k * n;
      const std::int32_t s = sire[k], d = dam[k];
      if (s >= 0 && d >= 0) {
        const double* cs = a.data() + s * n;
        const double* cd = a.data() + d * n;
        for (std::int64_t r = 0; r < k0; ++r) ck[r] = 0.5 * (cd[r] + cs[r]);
        for (std::int64_t r = k0; r < k; ++r) ck[r] = 0.5 * (upper(r, d) + upper(r, s));
        ck[k] = 1.0 + 0.5 * upper(s, d);
      } else if (s >= 0 || d >= 0) {
        const std::int32_t p = s >= 0 ? s : d;
        const double* cp = a.data() + p * n;
        for (std::int64_t r = 0; r < k0; ++r) ck[r] = 0.5 * cp[r];
        for (std::int64_t r = k0; r < k; ++r) ck[r] = 0.5 * upper(r, p);
        ck[k] = 1.0;
      } else {
        ck[k] = 1.0;  // the rest of the column is still 0.0: nobody placed before is related
      }
    }
    for (std::int64_t j = 0; j < k1; ++j) {
      for (std::int64_t k = std::max(k0, j + 1); k < k1; ++k) a(k, j) = a(j, k);
    }
  }
}

// Reorders rows and columns in place: afterwards a(i, j) is the former a(place[i], place[j]).
void to_line_order(Matrix& a, const std::vector<std::int32_t>& place) {
  const std::int64_t n = a.rows();
  std::vector<double> tmp(static_cast<std::size_t>(n));
  for (std::int64_t j = 0; j < n; ++j) {
    double* c = a.data() + j * n;
    for (std::int64_t i = 0; i < n; ++i) tmp[i] = c[place[i]];
    std::copy(tmp.begin(), tmp.end(), c);
  }
  // Columns follow the cycles of the permutation, one column held aside per cycle.
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  for (std::int64_t start = 0; start < n; ++start) {
    if (done[start] || place[start] == start) continue;
    auto column = [&a, n](std::int64_t j) { return a.data() + j * n; };
    std::copy(column(start), column(start) + n, tmp.begin());
    std::int64_t cur = start;
    for (;;) {
      done[cur] = 1;
      const std::int64_t src = place[cur];
      if (src == start) {
        std::copy(tmp.begin(), tmp.end(), column(cur));
        break;
      }
      std::copy(column(src), column(src) + n, column(cur));
      cur = src;
    }
  }
}

}  // namespace

Matrix dense_a(const Pedigree& ped) {
  const PedigreeIndex ix = index_pedigree(ped);
  const std::int32_t n = ped.npdg();
  std::vector<std::int32_t> place_of_row(n);
  for (std::int32_t k = 0; k < n; ++k) place_of_row[ix.order[k]] = k;
  std::vector<std::int32_t> sire(n), dam(n);
  bool sorted = true;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t r = ix.order[k];
    sire[k] = ix.sire[r] >= 0 ? place_of_row[ix.sire[r]] : -1;
    dam[k] = ix.dam[r] >= 0 ? place_of_row[ix.dam[r]] : -1;
    sorted = sorted && r == k;
  }
  Matrix a(n, n, "amat");
  tabular(a, sire, dam);
  if (!sorted) to_line_order(a, place_of_row);
  return a;
}

Matrix a11_from_dense(const Matrix& a, const Pedigree& ped,
                      const std::vector<std::int64_t>& idused) {
  const auto row = first_rows(ped);
  const std::int64_t n = static_cast<std::int64_t>(idused.size());
  std::vector<std::int32_t> where(n);
  for (std::int64_t k = 0; k < n; ++k) {
    const auto it = row.find(idused[k]);
    where[k] = it == row.end() ? -1 : it->second;
  }
  Matrix a11(n, n, "amat(2)");
  for (std::int64_t l = 0; l < n; ++l) {
    if (where[l] < 0) continue;
    const double* col = a.data() + where[l] * a.rows();
    for (std::int64_t k = 0; k < n; ++k) {
      if (where[k] >= 0) a11(k, l) = col[where[k]];
    }
  }
  set_missing_entries(a11, where, idused);
  return a11;
}

std::vector<std::size_t> rows_missing_from_pedigree(const Pedigree& ped,
                                                    const std::vector<std::int64_t>& idused) {
  const std::unordered_set<std::int64_t> animals(ped.animal.begin(), ped.animal.end());
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < idused.size(); ++k) {
    if (!animals.contains(idused[k])) rows.push_back(k);
  }
  return rows;
}

std::int64_t count_missing_from_pedigree(const Pedigree& ped,
                                         const std::vector<std::int64_t>& idused) {
  return static_cast<std::int64_t>(rows_missing_from_pedigree(ped, idused).size());
}

}  // namespace gm
