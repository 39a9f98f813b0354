// A-inverse by Henderson's rules. The contributions of the animals, at most six per animal, are
// gathered into rows in two passes (count, then place), then each row is sorted by column and
// its contributions to one element summed in the order the animals gave them, so that the values
// do not depend on anything but the pedigree.

#include "pedigree/ainverse.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <stdexcept>

#include "pedigree/inbreeding.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// An order of the animals with every known parent before its offspring: each time the lowest
// number whose known parents are all placed (Kahn's method with a priority queue), so that a
// numbering that is parents first already is kept as it is, and one that nearly is changes
// little. The inbreeding step keeps relationships among the animals still to have offspring, so
// an order that holds back the animals of later generations keeps that set small. Throws when
// some animal is its own ancestor.
std::vector<std::int32_t> parents_first(const std::vector<std::int32_t>& sire,
                                        const std::vector<std::int32_t>& dam) {
  const auto n = static_cast<std::int32_t>(sire.size());
  std::vector<std::int32_t> start(static_cast<std::size_t>(n) + 1, 0), waiting(n, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    for (const std::int32_t p : {sire[i], dam[i]}) {
      if (p < 0) continue;
      if (p >= n) throw std::invalid_argument("ainverse: a parent outside the animals");
      ++start[p + 1];
      ++waiting[i];
    }
  }
  for (std::int32_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<std::int32_t> offspring(static_cast<std::size_t>(start[n]));
  std::vector<std::int32_t> next(start.begin(), start.end() - 1);
  for (std::int32_t i = 0; i < n; ++i) {
    for (const std::int32_t p : {sire[i], dam[i]}) {
      if (p >= 0) offspring[next[p]++] = i;
    }
  }
  std::vector<std::int32_t> order;
  order.reserve(static_cast<std::size_t>(n));
  // The scan goes through the numbers in order and places each animal whose parents are placed;
  // the queue holds the animals the scan has passed while they waited, released since by their
  // last parent, and gives them out lowest first before the scan goes on.
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> ready;
  std::int32_t scan = 0;
  auto place = [&](std::int32_t p) {
    order.push_back(p);
    for (std::int32_t c = start[p]; c < start[p + 1]; ++c) {
      if (--waiting[offspring[c]] == 0 && offspring[c] < scan) ready.push(offspring[c]);
    }
  };
  for (; scan <= n; ++scan) {
    while (!ready.empty() && (scan == n || ready.top() < scan)) {
      const std::int32_t p = ready.top();
      ready.pop();
      place(p);
    }
    if (scan < n && waiting[scan] == 0) place(scan);
  }
  if (static_cast<std::int32_t>(order.size()) != n) {
    throw std::invalid_argument("ainverse: an animal is its own ancestor");
  }
  return order;
}

// The Mendelian sampling variances in the animals' own numbering. They need the inbreeding
// coefficients of the parents only, and the ancestors of parents are parents: so F is computed
// for the parents alone, numbered parents first, which spares the inbreeding step every mating
// whose offspring has none of its own (about half the animals of a pedigree).
std::vector<double> variances(const std::vector<std::int32_t>& sire,
                              const std::vector<std::int32_t>& dam, unsigned threads,
                              std::int64_t window_bytes, InbreedingCounts* counts) {
  const std::vector<std::int32_t> order = parents_first(sire, dam);
  const std::size_t n = order.size();
  std::vector<std::int32_t> place(n, -1);  // place among the parents
  std::vector<char> parent(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (sire[i] >= 0) parent[sire[i]] = 1;
    if (dam[i] >= 0) parent[dam[i]] = 1;
  }
  std::vector<std::int32_t> s, d;
  for (const std::int32_t i : order) {
    if (!parent[i]) continue;
    place[i] = static_cast<std::int32_t>(s.size());
    s.push_back(sire[i] >= 0 ? place[sire[i]] : -1);
    d.push_back(dam[i] >= 0 ? place[dam[i]] : -1);
  }
  const std::vector<double> f =
      inbreeding_coefficients(s, d, threads, counts, InbreedingMethod::cheaper, window_bytes);
  std::vector<double> out(n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t ps = sire[i], pd = dam[i];
    if (ps >= 0 && pd >= 0) {
      out[i] = 0.5 - 0.25 * (f[place[ps]] + f[place[pd]]);
    } else if (ps >= 0 || pd >= 0) {
      out[i] = 0.75 - 0.25 * f[place[ps >= 0 ? ps : pd]];
    }
  }
  return out;
}

struct Entry {
  std::int32_t col;
  double value;
};

// Calls add(row, col, value) for each element of the lower triangle that v_i v_i' / d_i touches:
// v_i has 1 at i and -1/2 at each known parent (-1 when both parents are one animal).
template <class Add>
void contributions(std::int32_t i, std::int32_t s, std::int32_t d, double di, Add&& add) {
  std::int32_t at[3];
  double w[3];
  int k = 0;
  at[k] = i;
  w[k++] = 1.0;
  for (const std::int32_t p : {s, d}) {
    if (p < 0) continue;
    if (k == 2 && at[1] == p) {
      w[1] = -1.0;
    } else {
      at[k] = p;
      w[k++] = -0.5;
    }
  }
  for (int a = 0; a < k; ++a) {
    for (int b = 0; b < k; ++b) {
      if (a == b || at[b] < at[a]) add(at[a], at[b], w[a] * w[b] / di);
    }
  }
}

// Sorts the entries of one row by column, keeping the order of equal columns (insertion sort
// for the short rows nearly all are).
void sort_row(Entry* first, Entry* last) {
  if (last - first > 32) {
    std::stable_sort(first, last, [](const Entry& a, const Entry& b) { return a.col < b.col; });
    return;
  }
  for (Entry* p = first + 1; p < last; ++p) {
    const Entry e = *p;
    Entry* q = p;
    for (; q > first && (q - 1)->col > e.col; --q) *q = *(q - 1);
    *q = e;
  }
}

}  // namespace

long double AInverse::logdet_a_extended() const {
  long double sum = 0.0L;
  for (const double v : d) sum += std::log(static_cast<long double>(v));
  return sum;
}

AInverse ainverse(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
                  unsigned threads, std::int64_t window_bytes) {
  return ainverse_of_variances(sire, dam, variances(sire, dam, threads, window_bytes, nullptr));
}

AInverse ainverse_of_variances(const std::vector<std::int32_t>& sire,
                               const std::vector<std::int32_t>& dam, std::vector<double> d) {
  const auto n = static_cast<std::int32_t>(sire.size());
  AInverse out;
  out.d = std::move(d);

  std::vector<std::int64_t> start(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    contributions(i, sire[i], dam[i], 1.0,
                  [&](std::int32_t r, std::int32_t, double) { ++start[r + 1]; });
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<Entry> entries(static_cast<std::size_t>(start[n]));
  {
    std::vector<std::int64_t> next(start.begin(), start.end() - 1);
    for (std::int32_t i = 0; i < n; ++i) {
      contributions(i, sire[i], dam[i], out.d[i], [&](std::int32_t r, std::int32_t c, double v) {
        entries[next[r]++] = {c, v};
      });
    }
  }

  SparseLower& m = out.lower;
  m.start.assign(static_cast<std::size_t>(n) + 1, 0);
  m.col.reserve(entries.size());
  m.value.reserve(entries.size());
  for (std::int32_t r = 0; r < n; ++r) {
    Entry* const first = entries.data() + start[r];
    Entry* const last = entries.data() + start[r + 1];
    sort_row(first, last);
    for (Entry* p = first; p < last;) {
      const std::int32_t c = p->col;
      double sum = 0.0;
      for (; p < last && p->col == c; ++p) sum += p->value;
      // Contributions of opposite signs can cancel (a sire mated to his daughter).
      if (sum == 0.0) continue;
      m.col.push_back(c);
      m.value.push_back(sum);
    }
    m.start[r + 1] = static_cast<std::int64_t>(m.col.size());
  }
  return out;
}

PedigreeAInverse pedigree_ainverse(const Pedigree& ped, unsigned threads, std::int64_t window_bytes,
                                   InbreedingCounts* counts) {
  // The first line of each animal, in ascending order of IDs: sorted (ID, line) pairs, the first
  // of each run of one ID kept.
  const std::int32_t lines = ped.npdg();
  std::vector<std::pair<std::int64_t, std::int32_t>> by_id(static_cast<std::size_t>(lines));
  for (std::int32_t i = 0; i < lines; ++i) by_id[i] = {ped.animal[i], i};
  std::sort(by_id.begin(), by_id.end());
  by_id.erase(std::unique(by_id.begin(), by_id.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              by_id.end());
  PedigreeAInverse out;
  const auto n = static_cast<std::int32_t>(by_id.size());
  out.ids.resize(static_cast<std::size_t>(n));
  for (std::int32_t r = 0; r < n; ++r) out.ids[r] = by_id[r].first;
  // 0 is never an animal (the reader rejects such lines), so it falls out as unknown.
  auto position = [&](std::int64_t id) -> std::int32_t {
    if (id == 0) return -1;
    const auto it = std::lower_bound(out.ids.begin(), out.ids.end(), id);
    return it != out.ids.end() && *it == id ? static_cast<std::int32_t>(it - out.ids.begin()) : -1;
  };
  std::vector<std::int32_t> sire(static_cast<std::size_t>(n)), dam(static_cast<std::size_t>(n));
  for (std::int32_t r = 0; r < n; ++r) {
    const std::int32_t line = by_id[r].second;
    sire[r] = position(ped.sire[line]);
    dam[r] = position(ped.dam[line]);
  }
  // The variances in the order of the lines, which in most pedigree files is parents first, or
  // nearly, as the IDs need not be: the order in which the inbreeding step is cheapest.
  std::vector<std::int32_t> by_line(static_cast<std::size_t>(n)), rank(static_cast<std::size_t>(n));
  std::iota(by_line.begin(), by_line.end(), 0);
  std::sort(by_line.begin(), by_line.end(),
            [&](std::int32_t a, std::int32_t b) { return by_id[a].second < by_id[b].second; });
  for (std::int32_t k = 0; k < n; ++k) rank[by_line[k]] = k;
  std::vector<std::int32_t> line_sire(static_cast<std::size_t>(n)),
      line_dam(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t r = by_line[k];
    line_sire[k] = sire[r] >= 0 ? rank[sire[r]] : -1;
    line_dam[k] = dam[r] >= 0 ? rank[dam[r]] : -1;
  }
  const std::vector<double> line_d = variances(line_sire, line_dam, threads, window_bytes, counts);
  std::vector<double> d(static_cast<std::size_t>(n));
  for (std::int32_t r = 0; r < n; ++r) d[r] = line_d[rank[r]];
  out.ainv = ainverse_of_variances(sire, dam, std::move(d));
  for (std::int32_t r = 0; r < n; ++r) {
    if (!(out.ainv.d[r] > 0.0)) {
      throw Error(ErrorKind::Degenerate,
                  "animal " + std::to_string(out.ids[r]) +
                      " of the pedigree: its Mendelian sampling variance is 0 (its parents' "
                      "inbreeding coefficients round to 1), so A has no inverse");
    }
  }
  return out;
}

}  // namespace gm
