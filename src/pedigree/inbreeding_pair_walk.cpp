#include "pedigree/inbreeding_pair_walk.hpp"

#include <algorithm>

namespace gm {

PairWalk::PairWalk(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
                   const std::vector<std::int32_t>& depth)
    : sire_(sire), dam_(dam), depth_(depth), t_(sire.size(), 0.0) {
  const std::int32_t deepest = depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
  waiting_.resize(static_cast<std::size_t>(deepest) + 1);
}

void PairWalk::add(std::int32_t j, double x) {
  if (t_[j] == 0.0) {
    waiting_[depth_[j]].push_back(j);
    ++visited_;
  }
  t_[j] += x;
}

// Ancestors are walked depth by depth instead of through a sorted list: an ancestor's share is
// complete once every deeper ancestor has passed it on, and every depth between the parents and
// the founders holds at least one ancestor, so the walk costs the number of ancestors.
double PairWalk::relationship(std::int32_t s, std::int32_t d, const std::vector<double>& dvar,
                              const std::vector<double>& f) {
  const auto n = static_cast<std::int32_t>(t_.size());
  visited_ = 0;
  add(s, 0.5);
  add(d, 0.5);
  double sum = 0.0;
  for (std::int32_t g = std::max(depth_[s], depth_[d]); g >= 0; --g) {
    std::vector<std::int32_t>& level = waiting_[g];
    for (const std::int32_t j : level) {  // adds go to shallower depths only
      const double tj = t_[j];
      sum += tj * tj * dvar[j];
      if (sire_[j] < n) add(sire_[j], 0.5 * tj);
      if (dam_[j] < n) add(dam_[j], 0.5 * tj);
      t_[j] = 0.0;
    }
    level.clear();
  }
  // F(o) = A(o, o) - 1 and A(s, d) = 2 F(o).
  const double d_o = 0.5 - 0.25 * (f[s] + f[d]);
  return 2.0 * (sum + d_o - 1.0);
}

}  // namespace gm
