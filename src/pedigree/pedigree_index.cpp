#include "pedigree/pedigree_index.hpp"

#include <algorithm>
#include <functional>
#include <queue>

#include "support/error.hpp"

namespace gm {

namespace {

std::string line_of(const std::string& source, const std::vector<std::int64_t>* line_numbers,
                    std::int32_t row) {
  const std::int64_t line = line_numbers ? (*line_numbers)[row] : row + 1;
  return "line " + std::to_string(line) + " of " + (source.empty() ? "the pedigree" : source);
}

// Rows of the offspring of each row, as offsets into one list (a parent counted once per role,
// so a line whose sire and dam are the same row lists it twice).
struct Offspring {
  std::vector<std::int32_t> start, list;
};

Offspring offspring_lists(const PedigreeIndex& ix) {
  const std::size_t n = ix.sire.size();
  Offspring off;
  off.start.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (ix.sire[i] >= 0) ++off.start[ix.sire[i] + 1];
    if (ix.dam[i] >= 0) ++off.start[ix.dam[i] + 1];
  }
  for (std::size_t i = 0; i < n; ++i) off.start[i + 1] += off.start[i];
  off.list.resize(off.start[n]);
  std::vector<std::int32_t> next(off.start.begin(), off.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (ix.sire[i] >= 0) off.list[next[ix.sire[i]]++] = static_cast<std::int32_t>(i);
    if (ix.dam[i] >= 0) off.list[next[ix.dam[i]]++] = static_cast<std::int32_t>(i);
  }
  return off;
}

// Some row on a loop, given the rows still waiting for a parent when the sort stopped: from any of
// them a parent that is still waiting can always be found, so walking up must meet a row again.
std::int32_t row_on_loop(const PedigreeIndex& ix, const std::vector<std::int32_t>& waiting) {
  std::int32_t x = 0;
  while (waiting[x] == 0) ++x;
  std::vector<char> seen(waiting.size(), 0);
  while (!seen[x]) {
    seen[x] = 1;
    x = ix.sire[x] >= 0 && waiting[ix.sire[x]] > 0 ? ix.sire[x] : ix.dam[x];
  }
  return x;
}

}  // namespace

std::unordered_map<std::int64_t, std::int32_t> first_rows(const Pedigree& ped) {
  std::unordered_map<std::int64_t, std::int32_t> row;
  row.reserve(ped.animal.size());
  for (std::int32_t i = 0; i < ped.npdg(); ++i) row.emplace(ped.animal[i], i);  // keeps the first
  return row;
}

PedigreeIndex index_pedigree(const Pedigree& ped, const std::string& source,
                             const std::vector<std::int64_t>* line_numbers) {
  PedigreeIndex ix;
  ix.row = first_rows(ped);
  const std::int32_t n = ped.npdg();
  ix.sire.resize(n);
  ix.dam.resize(n);
  for (std::int32_t i = 0; i < n; ++i) {
    // 0 is never an animal (such lines are rejected), so it falls out as unknown here.
    ix.sire[i] = ped.sire[i] == 0 ? -1 : ix.find(ped.sire[i]);
    ix.dam[i] = ped.dam[i] == 0 ? -1 : ix.find(ped.dam[i]);
  }

  // Parents first by repeatedly taking the earliest line whose known parents are all placed: a
  // pedigree that lists parents first keeps its line order.
  const Offspring off = offspring_lists(ix);
  std::vector<std::int32_t> waiting(n);
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> ready;
  for (std::int32_t i = 0; i < n; ++i) {
    waiting[i] = (ix.sire[i] >= 0) + (ix.dam[i] >= 0);
    if (waiting[i] == 0) ready.push(i);
  }
  ix.order.reserve(n);
  while (!ready.empty()) {
    const std::int32_t p = ready.top();
    ready.pop();
    ix.order.push_back(p);
    for (std::int32_t c = off.start[p]; c < off.start[p + 1]; ++c) {
      if (--waiting[off.list[c]] == 0) ready.push(off.list[c]);
    }
  }
  if (static_cast<std::int32_t>(ix.order.size()) < n) {
    const std::int32_t x = row_on_loop(ix, waiting);
    throw Error(ErrorKind::Malformed, line_of(source, line_numbers, x) + ": animal " +
                                          std::to_string(ped.animal[x]) +
                                          " is its own ancestor (the pedigree has a loop)");
  }
  return ix;
}

void set_missing_entries(Matrix& a11, const std::vector<std::int32_t>& where,
                         const std::vector<std::int64_t>& idused) {
  const std::int64_t n = static_cast<std::int64_t>(where.size());
  std::vector<std::int64_t> missing;
  for (std::int64_t k = 0; k < n; ++k) {
    if (where[k] < 0) missing.push_back(k);
  }
  for (const std::int64_t k : missing) {
    for (std::int64_t l = 0; l < n; ++l) a11(k, l) = a11(l, k) = 0.0;
  }
  // The rows of one missing ID are one animal: sorted by ID, they form runs.
  std::sort(missing.begin(), missing.end(), [&](std::int64_t a, std::int64_t b) {
    return idused[a] < idused[b] || (idused[a] == idused[b] && a < b);
  });
  for (std::size_t first = 0, last = 0; first < missing.size(); first = last) {
    while (last < missing.size() && idused[missing[last]] == idused[missing[first]]) ++last;
    for (std::size_t a = first; a < last; ++a) {
      for (std::size_t b = first; b < last; ++b) a11(missing[a], missing[b]) = 1.0;
    }
  }
}

}  // namespace gm
