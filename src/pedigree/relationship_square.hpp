#pragma once
// The live window (relationship_window.hpp) as the whole square, a row of values for each live
// animal: each relationship is written twice (the new animal's row, then copied into the rows of
// the older animals), in twice the memory of the triangle, but every parent's values are read in
// a row, so that it is the faster where it fits. The tabular method over the live animals only: A
// among the animals that still have an offspring to come (and the kept ones), for a pedigree
// numbered parents first. A new animal's row is the mean of its parents' rows, its diagonal 1 + F
// with F = A(sire, dam) / 2, and an animal's row is dropped after its last offspring. Memory is the
// square of the most animals live at once, time the sum of the live counts, both independent of the
// depth of the pedigree: in a deep one, where nearly every older animal is an ancestor of every
// young one, this is far less than sweeps through the ancestors for each parent.

#include <cstdint>
#include <vector>

#include "pedigree/live_slots.hpp"
#include "pedigree/relationship_window.hpp"

namespace gm {

class RelationshipSquare {
 public:
  // sire[v] and dam[v] are numbers below v, or -1 when unknown. keep[v] != 0 keeps v's row to the
  // end, so that A among the kept animals can be read after run().
  RelationshipSquare(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
                     const std::vector<char>& keep)
      : sire_(sire), dam_(dam), plan_(plan_live_slots(sire, dam, keep)) {}

  // Bytes of the square of live animals (known before it is allocated).
  std::int64_t bytes() const { return 8 * capacity_ * capacity_; }

  // F of every animal. threads = 0 takes the run's count (thread_count()); the result does not
  // depend on it.
  std::vector<double> run(unsigned threads = 0);

  // A(u, v) of two kept animals, after run() (each kept row then holds every other kept animal).
  double kept(std::int32_t u, std::int32_t v) const { return row(plan_.slot[u])[plan_.slot[v]]; }

 private:
  // The rows of each chunk's animals take groups of kGroup slots (two cache lines of a row), so
  // that copying a chunk's columns into the rows of the live animals writes whole lines.
  static constexpr std::int32_t kGroup = LiveSlots::kGroup;

  double* row(std::int32_t slot) const {
    return w_.get() + static_cast<std::int64_t>(slot) * capacity_;
  }
  // A(x, y) of two animals with a row, the later one's row holding the value.
  double get(std::int32_t x, std::int32_t y) const {
    return x < y ? row(plan_.slot[y])[plan_.slot[x]] : row(plan_.slot[x])[plan_.slot[y]];
  }
  void new_rows(std::size_t c, std::int64_t y0, std::int64_t y1);
  void complete(std::size_t c, std::vector<double>& f);
  void mirror(std::size_t c, std::int64_t r0, std::int64_t r1);

  const std::vector<std::int32_t>& sire_;
  const std::vector<std::int32_t>& dam_;
  const LiveSlots plan_;
  const std::int64_t capacity_ = std::int64_t{plan_.groups} * kGroup;  // slots
  HugePageValues w_;                         // capacity_ rows of capacity_ values
  std::vector<std::int32_t> live_;           // animal whose row each slot holds, -1 when free
  std::vector<std::int32_t> groups_;         // first slot of each group of the current chunk
  static constexpr std::int64_t kAhead = 8;  // rows fetched ahead in mirror()
};

}  // namespace gm
