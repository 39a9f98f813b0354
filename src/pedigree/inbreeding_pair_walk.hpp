#pragma once
// A(s, d) for one mating by the method of Meuwissen and Luo (1992): the row of T of a virtual
// offspring of s and d, built by walking its ancestors from the youngest to the oldest, gives
// A(o, o) = the sum over them of T(o, j)^2 D(j), plus D(o). Its cost is the number of ancestors of
// the mating, so it is the fast way where they are few (a shallow pedigree); the indirect sweeps
// win where nearly every older animal is an ancestor.

#include <cstdint>
#include <vector>

namespace gm {

class PairWalk {
 public:
  // sire[v] and dam[v] are below v, or n when unknown; depth[v] is 0 without known parents, else
  // one more than the deeper parent's. The arrays must outlive the walk.
  PairWalk(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
           const std::vector<std::int32_t>& depth);

  // A(s, d), given D of s, d and all their ancestors and F of s and d.
  double relationship(std::int32_t s, std::int32_t d, const std::vector<double>& dvar,
                      const std::vector<double>& f);

  // Ancestors met by the last walk, s and d included.
  std::int64_t visited() const { return visited_; }

 private:
  void add(std::int32_t j, double x);

  const std::vector<std::int32_t>& sire_;
  const std::vector<std::int32_t>& dam_;
  const std::vector<std::int32_t>& depth_;
  std::vector<double> t_;                           // T(o, j) during a walk, 0.0 outside it
  std::vector<std::vector<std::int32_t>> waiting_;  // ancestors met, by depth
  std::int64_t visited_ = 0;
};

}  // namespace gm
