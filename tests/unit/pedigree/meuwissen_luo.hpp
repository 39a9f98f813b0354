#pragma once
// The inbreeding method of Meuwissen and Luo (1992), which the program used before the indirect
// method: kept here as an independent reference. F of an offspring of s and d is A(s, d) / 2, and
// A(s, d) follows from the row of T of a virtual offspring of s and d, built by walking its
// ancestors from the youngest to the oldest, generation by generation.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gm::testing_ref {

// sire[i] and dam[i] are numbers below i, or -1 when unknown. F of every animal.
inline std::vector<double> meuwissen_luo(const std::vector<std::int32_t>& sire,
                                         const std::vector<std::int32_t>& dam) {
  struct Node {
    std::int32_t sire = -1, dam = -1, generation = 0;
    double d = 1.0, t = 0.0;
  };
  const std::size_t n = sire.size();
  std::vector<Node> node(n);
  std::int32_t top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Node& x = node[i];
    x.sire = sire[i];
    x.dam = dam[i];
    if (x.sire >= 0) x.generation = std::max(x.generation, node[x.sire].generation + 1);
    if (x.dam >= 0) x.generation = std::max(x.generation, node[x.dam].generation + 1);
    top = std::max(top, x.generation);
  }
  std::vector<std::vector<std::int32_t>> waiting(static_cast<std::size_t>(top) + 1);
  auto add = [&](std::int32_t j, double x) {
    if (node[j].t == 0.0) waiting[node[j].generation].push_back(j);
    node[j].t += x;
  };
  std::vector<double> f(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t s = sire[i], m = dam[i];
    if (s >= 0 && m >= 0) {
      add(s, 0.5);
      add(m, 0.5);
      double sum = 0.0;  // A(i, i) without D(i): the sum over ancestors j of T(i, j)^2 D(j)
      for (std::int32_t g = std::max(node[s].generation, node[m].generation); g >= 0; --g) {
        for (const std::int32_t j : waiting[g]) {
          Node& x = node[j];
          sum += x.t * x.t * x.d;
          if (x.sire >= 0) add(x.sire, 0.5 * x.t);
          if (x.dam >= 0) add(x.dam, 0.5 * x.t);
          x.t = 0.0;
        }
        waiting[g].clear();
      }
      node[i].d = 0.5 - 0.25 * (f[s] + f[m]);
      f[i] = sum + node[i].d - 1.0;
    } else if (s >= 0 || m >= 0) {
      node[i].d = 0.75 - 0.25 * f[s >= 0 ? s : m];
    }
  }
  return f;
}

}  // namespace gm::testing_ref
