#pragma once
// Where the live window (relationship_window.hpp, relationship_square.hpp) keeps each animal's
// values, decided before anything is allocated. Animals with an offspring to come (or kept) are
// placed in chunks of kChunk consecutive animals with a row; the slots of each chunk's animals
// come in groups of kGroup that only that chunk's animals take, a group given back when the last
// of its animals is done with and taken again lowest first, so that the slots in use stay packed
// at the front.

#include <cstdint>
#include <memory>
#include <vector>

namespace gm {

struct LiveSlots {
  static constexpr std::int32_t kGroup = 16;   // slots a group: two cache lines of values
  static constexpr std::int32_t kChunk = 256;  // animals with a row per chunk
  std::vector<std::int32_t> slot;              // slot of each animal with a row, -1 without
  std::vector<std::int32_t> chunk;  // first animal of each chunk, then the number of animals
  std::vector<std::int32_t> used;   // groups in use (the highest + 1) while each chunk runs
  std::vector<std::int32_t> freed;  // groups freed after each chunk, as offsets into free_list
  std::vector<std::int32_t> free_list;
  std::vector<std::int32_t> chunk_groups;       // the groups each chunk takes, chunk by chunk
  std::vector<std::int32_t> chunk_group_start;  // where each chunk's groups start in it
  std::int32_t groups = 0;                      // groups ever taken at once
};

// sire[v] and dam[v] are numbers below v, or -1 when unknown. An animal has a row from its own
// chunk to the chunk of its last offspring, to the end when keep[v] != 0.
LiveSlots plan_live_slots(const std::vector<std::int32_t>& sire,
                          const std::vector<std::int32_t>& dam, const std::vector<char>& keep);

// The values of the live window in 2 MB pages where the system gives them: an animal's values with
// all live ones lie far apart (in rows far apart, or over a row of tiles), and with small pages
// nearly every touch would miss the translation buffer.
// (allocate_zeroed: fresh mapped pages, zero, advised to be huge.)
struct FreeHugePages {
  std::size_t bytes = 0;
  void operator()(double* p) const;
};
using HugePageValues = std::unique_ptr<double[], FreeHugePages>;
HugePageValues allocate_huge_pages(std::int64_t values);

}  // namespace gm
