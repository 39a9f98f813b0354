#pragma once
// The indirect sweeps of the inbreeding: A(s, d) for a block of columns s and all their mates d.

#include <cstdint>
#include <vector>

#include "pedigree/inbreeding_order.hpp"

namespace gm {

// One thread's work area: a row of `width` values per animal (and the row of zeros n), and the
// marks of the ancestors met in the current block.
class ColumnSweeps {
 public:
  // d: D of every animal, read when a block runs (it needs D of its columns and their ancestors).
  ColumnSweeps(const DepthOrder& o, const std::vector<double>& d, std::int64_t width);

  // A(column, other) of the matings key[begin .. end), which hold at most width columns, into
  // a[begin .. end).
  void run(const std::vector<std::uint64_t>& key, std::size_t begin, std::size_t end, double* a);

 private:
  double* row(std::int32_t v) { return w_ + static_cast<std::size_t>(v) * width_; }
  void collect(const std::vector<std::int32_t>& from, std::vector<std::uint32_t>& mark,
               std::uint32_t epoch, bool zero);
  void in_order(const std::vector<std::uint32_t>& mark, std::uint32_t epoch);
  void up();
  void down();

  const DepthOrder& o_;
  const std::vector<double>& d_;
  const std::int64_t width_;
  std::int64_t lanes_ = 0;  // values of each row in use for the current block
  std::vector<double> store_;
  double* w_ = nullptr;  // store_ aligned to 64 bytes
  std::vector<std::uint32_t> up_mark_, down_mark_;
  std::uint32_t up_epoch_ = 0, down_epoch_ = 0;
  std::vector<std::int32_t> list_, columns_, others_;
};

}  // namespace gm
