/*
 * Marks the rows reachable from the used animals through their parents, numbers the marked rows in
 * the order of ix.order, and gives each node its parents as node numbers. Unknown parents become m
 * in psire and pdam.
 */
#include "pedigree/ancestry.hpp"

namespace gm {

Ancestry ancestry(const PedigreeIndex& ix, const std::vector<std::int64_t>& idused) {
  const std::size_t npdg = ix.sire.size();
  Ancestry an;
  std::vector<std::int32_t> node_of_row(npdg, -1);
  std::vector<std::int32_t> stack;
  // Each row is pushed once, marked -2, so duplicates and shared ancestors are visited once; r =
  // -1 (not found, unknown parent) is skipped.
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
    // A marked row's parents were marked too, so their node numbers are never negative here.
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

}  // namespace gm
