#pragma once
// The tabular method over the live animals only: A among the animals that still have an
// offspring to come (and the kept ones), for a pedigree numbered parents first. A new animal's
// row is the mean of its parents' rows, its diagonal 1 + F with F = A(sire, dam) / 2, and an
// animal's row is dropped after its last offspring. Memory is half the square of the most animals
// live at once, time the sum of the live counts, both independent of the depth of the pedigree: in
// a deep one, where nearly every older animal is an ancestor of every young one, this is far less
// than sweeps through the ancestors for each parent.

#include <cstdint>
#include <tuple>
#include <vector>

#include "pedigree/live_slots.hpp"

namespace gm {

// The largest square of live animals taken, about the work area of the indirect A11 sweeps; a
// pedigree whose live animals need more (a wide and shallow one) goes the other ways.
constexpr std::int64_t kWindowBudget = std::int64_t{1} << 30;

class RelationshipWindow {
 public:
  // sire[v] and dam[v] are numbers below v, or -1 when unknown. keep[v] != 0 keeps v's row to the
  // end, so that A among the kept animals can be read after run().
  RelationshipWindow(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
                     const std::vector<char>& keep)
      : sire_(sire), dam_(dam), plan_(plan_live_slots(sire, dam, keep)) {}

  // Bytes of the relationships among the live animals (known before they are allocated).
  std::int64_t bytes() const { return 8 * kTile * groups_ * (groups_ + 1) / 2; }

  // F of every animal. threads = 0 takes the run's count (thread_count()); the result does not
  // depend on it.
  std::vector<double> run(unsigned threads = 0);

  // A(u, v) of two kept animals, after run().
  double kept(std::int32_t u, std::int32_t v) const { return *at(plan_.slot[u], plan_.slot[v]); }

 private:
  // The slots of each chunk's animals come in groups of kGroup slots that only that chunk's
  // animals take (live_slots.hpp). The relationships are stored once for each pair of groups
  // (half the square), by tiles of kGroup x kGroup values in a packed lower triangle of groups: the
  // tile of groups g >= h at place g (g + 1) / 2 + h. Within a tile, the group taken by the earlier
  // chunk has the rows (row-major; on the diagonal both halves are kept). A chunk's animals fill
  // whole tiles with every older group (a row each, or a column each in the same 2 KB), so nothing
  // is written twice. An animal's values with a group are kGroup values in a row or kGroup values a
  // row apart in one tile.
  static constexpr std::int32_t kGroup = LiveSlots::kGroup;
  static constexpr std::int64_t kTile = std::int64_t{kGroup} * kGroup;

  double* tile(std::int64_t g, std::int64_t h) const {
    return w_.get() + (g * (g + 1) / 2 + h) * kTile;
  }
  // Where the kGroup values of slot x with the slots of group h start, and their stride.
  struct Piece {
    double* at;
    std::int64_t stride;
  };
  Piece piece(std::int32_t x, std::int64_t h) const {
    const std::int64_t g = x / kGroup, i = x % kGroup;
    double* const t = g >= h ? tile(g, h) : tile(h, g);
    if (rows_of(g, h)) return {t + i * kGroup, 1};
    return {t + i, kGroup};
  }
  // Whether group g's values with group h are the rows of their tile: those of the group taken
  // first. A parent's values are mostly read about a generation after its birth, when more of the
  // live animals are younger than it than older: the rows, read a line per 8 values, serve the
  // most (a column takes a line per value). Ties (groups of one chunk) go by the group number.
  bool rows_of(std::int64_t g, std::int64_t h) const {
    return stamp_[g] != stamp_[h] ? stamp_[g] < stamp_[h] : g >= h;
  }
  double* at(std::int32_t x, std::int32_t y) const {
    const Piece p = piece(x, y / kGroup);
    return p.at + (y % kGroup) * p.stride;
  }
  double get(std::int32_t x, std::int32_t y) const { return *at(plan_.slot[x], plan_.slot[y]); }
  void begin(std::size_t c);
  void new_rows(std::int64_t g0, std::int64_t g1);
  void complete(std::size_t c, std::vector<double>& f);

  const std::vector<std::int32_t>& sire_;
  const std::vector<std::int32_t>& dam_;
  const LiveSlots plan_;
  const std::int64_t capacity_ = std::int64_t{plan_.groups} * kGroup;  // slots
  const std::int64_t groups_ = plan_.groups;                           // capacity_ / kGroup
  HugePageValues w_;                 // groups_ (groups_ + 1) / 2 tiles
  std::vector<std::int32_t> live_;   // animal whose row each slot holds, -1 when free
  std::vector<char> in_chunk_;       // whether each group is one of the current chunk's
  std::vector<std::int32_t> stamp_;  // the chunk that took each group last
  // The slots of the current chunk's animals with a row, and of their parents (-1 unknown).
  struct Rows {
    std::int32_t slot;
    std::int32_t from[2];
    std::tuple<std::int32_t, std::int32_t, std::int32_t> all() const {
      return {slot, from[0], from[1]};
    }
  };
  std::vector<Rows> parent_slots_;
  static constexpr std::size_t kAhead = 2;  // animals whose parents' values are fetched ahead
};

}  // namespace gm
