// Inbreeding by the method of Meuwissen and Luo: F of an offspring of s and d is A(s, d) / 2, and
// A(s, d) follows from the row of T of a virtual offspring of s and d, built by walking its
// ancestors from the youngest to the oldest.
//
// Ancestors are walked generation by generation (a generation is one more than the older parent's)
// instead of through a sorted list: an ancestor's share is complete once every younger ancestor
// has passed it on, and every generation between the parents and the founders holds at least one
// ancestor, so the walk costs the number of ancestors. F is computed only for animals that are
// parents, and once per pair of parents (full sibs share it).

#include "relmat/inbreeding.hpp"

#include <algorithm>
#include <unordered_map>

namespace gm {

namespace {

class InbreedingWalk {
 public:
  InbreedingWalk(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam)
      : node_(sire.size()) {
    std::int32_t top = 0;
    for (std::size_t i = 0; i < sire.size(); ++i) {
      Node& x = node_[i];
      x.sire = sire[i];
      x.dam = dam[i];
      if (x.sire >= 0) x.generation = std::max(x.generation, node_[x.sire].generation + 1);
      if (x.dam >= 0) x.generation = std::max(x.generation, node_[x.dam].generation + 1);
      top = std::max(top, x.generation);
    }
    waiting_.resize(static_cast<std::size_t>(top) + 1);
  }

  // D of animal i, to be set before any offspring of i is walked through.
  void set_d(std::size_t i, double d) { node_[i].d = d; }

  // F of an offspring of s and d (both known), given D of every ancestor of s and d.
  double offspring_inbreeding(std::int32_t s, std::int32_t d, double f_s, double f_d) {
    add(s, 0.5);
    add(d, 0.5);
    // A(o, o) = the sum over the ancestors j of the offspring of T(o, j)^2 D(j), plus D(o).
    double sum = 0.0;
    for (std::int32_t g = std::max(node_[s].generation, node_[d].generation); g >= 0; --g) {
      std::vector<std::int32_t>& level = waiting_[g];
      for (const std::int32_t j : level) {  // adds go to older generations only
        Node& x = node_[j];
        const double tj = x.t;
        sum += tj * tj * x.d;
        if (x.sire >= 0) add(x.sire, 0.5 * tj);
        if (x.dam >= 0) add(x.dam, 0.5 * tj);
        x.t = 0.0;
      }
      level.clear();
    }
    const double d_o = 0.5 - 0.25 * (f_s + f_d);
    return sum + d_o - 1.0;
  }

 private:
  // What the walk needs of an animal, kept together so that one visit touches one cache line.
  struct Node {
    std::int32_t sire = -1, dam = -1;
    std::int32_t generation = 0;  // 0 for an animal without known parents
    double d = 1.0;
    double t = 0.0;  // T(o, j) during a walk, 0.0 outside it
  };

  void add(std::int32_t j, double x) {
    Node& a = node_[j];
    if (a.t == 0.0) waiting_[a.generation].push_back(j);
    a.t += x;
  }

  std::vector<Node> node_;
  std::vector<std::vector<std::int32_t>> waiting_;  // ancestors met, by generation
};

}  // namespace

std::vector<double> mendelian_variances(const std::vector<std::int32_t>& sire,
                                        const std::vector<std::int32_t>& dam) {
  const std::size_t n = sire.size();
  std::vector<char> is_parent(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (sire[i] >= 0) is_parent[sire[i]] = 1;
    if (dam[i] >= 0) is_parent[dam[i]] = 1;
  }
  std::vector<double> f(n, 0.0), d(n, 1.0);
  InbreedingWalk walk(sire, dam);
  std::unordered_map<std::uint64_t, double> f_of_pair;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t s = sire[i], m = dam[i];
    if (s >= 0 && m >= 0) {
      d[i] = 0.5 - 0.25 * (f[s] + f[m]);
      walk.set_d(i, d[i]);
      if (!is_parent[i]) continue;  // nobody needs this F
      const std::uint64_t key = static_cast<std::uint64_t>(std::min(s, m)) << 32 |
                                static_cast<std::uint32_t>(std::max(s, m));
      const auto [it, fresh] = f_of_pair.try_emplace(key, 0.0);
      if (fresh) it->second = walk.offspring_inbreeding(s, m, f[s], f[m]);
      f[i] = it->second;
    } else if (s >= 0 || m >= 0) {
      d[i] = 0.75 - 0.25 * f[s >= 0 ? s : m];
      walk.set_d(i, d[i]);
    }
  }
  return d;
}

}  // namespace gm
