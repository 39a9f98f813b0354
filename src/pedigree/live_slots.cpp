/*
 * Plans where each animal's values live in the window, before anything is allocated.
 * plan_live_slots finds each animal's last use: its last offspring, or m when kept. It cuts the
 * animals that have a use into chunks of kChunk and, within a chunk, hands out slots in groups of
 * kGroup. The animals are sorted by last use so that a group's members are done with together. A
 * group is freed after the chunk holding its latest last use, and a min-heap reuses freed groups
 * lowest number first. allocate_huge_pages and FreeHugePages pair the zeroed allocation with its
 * release by size.
 */
#include "pedigree/live_slots.hpp"

#include <algorithm>
#include <new>
#include <queue>

#include "linalg/zeroed_memory.hpp"

namespace gm {

LiveSlots plan_live_slots(const std::vector<std::int32_t>& sire,
                          const std::vector<std::int32_t>& dam, const std::vector<char>& keep) {
  constexpr std::int32_t kGroup = LiveSlots::kGroup;
  LiveSlots plan;
  const auto m = static_cast<std::int32_t>(sire.size());
  std::vector<std::int32_t> last_use(m, -1);
  for (std::int32_t v = 0; v < m; ++v) {
    // Offspring come after their parents, so the last write holds the latest offspring.
    if (sire[v] >= 0) last_use[sire[v]] = v;
    if (dam[v] >= 0) last_use[dam[v]] = v;
  }
  for (std::int32_t v = 0; v < m; ++v) {
    if (keep[v]) last_use[v] = m;
  }
  std::vector<std::int32_t>& chunk = plan.chunk;
  chunk.assign(1, 0);
  for (std::int32_t v = 0, rows = 0; v < m; ++v) {
    // An animal with no offspring that is not kept gets no row and no slot.
    if (last_use[v] < 0) continue;
    if (rows == LiveSlots::kChunk) {
      chunk.push_back(v);
      rows = 0;
    }
    ++rows;
  }
  chunk.push_back(m);
  const std::size_t chunks = chunk.size() - 1;
  auto chunk_of = [&](std::int32_t v) {
    return static_cast<std::size_t>(std::upper_bound(chunk.begin(), chunk.end(), v) -
                                    chunk.begin() - 1);
  };

  plan.slot.assign(m, -1);
  plan.used.assign(chunks, 0);
  std::vector<std::vector<std::int32_t>> dies(chunks);
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> free_groups;
  std::int32_t groups = 0;
  plan.freed.assign(chunks + 1, 0);
  plan.chunk_group_start.assign(1, 0);
  std::vector<std::int32_t> rows;
  for (std::size_t c = 0; c < chunks; ++c) {
    // A group lives as long as its longest-living animal: animals that are done with at about the
    // same time share one.
    rows.clear();
    for (std::int32_t v = chunk[c]; v < chunk[c + 1]; ++v) {
      if (last_use[v] >= 0) rows.push_back(v);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::int32_t a, std::int32_t b) { return last_use[a] < last_use[b]; });
    std::int32_t group = -1, filled = kGroup, death = -1;
    auto close = [&] {
      // A group holding a kept animal (death m) is never freed.
      if (group >= 0 && death < m) dies[chunk_of(death)].push_back(group);
    };
    for (const std::int32_t v : rows) {
      if (filled == kGroup) {
        close();
        if (free_groups.empty()) {
          group = groups++;
        } else {
          group = free_groups.top();
          free_groups.pop();
        }
        plan.chunk_groups.push_back(group);
        filled = 0;
        death = -1;
      }
      plan.slot[v] = group * kGroup + filled++;
      death = std::max(death, last_use[v]);
    }
    close();
    plan.chunk_group_start.push_back(static_cast<std::int32_t>(plan.chunk_groups.size()));
    plan.used[c] = groups;
    // These groups are returned only after chunk c has taken its own groups, so only later chunks
    // can reuse them.
    for (const std::int32_t g : dies[c]) {
      free_groups.push(g);
      plan.free_list.push_back(g);
    }
    plan.freed[c + 1] = static_cast<std::int32_t>(plan.free_list.size());
  }
  plan.groups = groups;
  return plan;
}

void FreeHugePages::operator()(double* p) const {
  free_zeroed(p, bytes);
}

HugePageValues allocate_huge_pages(std::int64_t values) {
  const std::size_t bytes = static_cast<std::size_t>(values) * sizeof(double);
  void* p = allocate_zeroed(bytes);
  if (p == nullptr) throw std::bad_alloc();
  // The deleter carries the byte count so that free_zeroed is given the same size.
  return HugePageValues(static_cast<double*>(p), FreeHugePages{bytes});
}

}  // namespace gm
