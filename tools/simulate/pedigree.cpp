#include "pedigree.hpp"

#include <algorithm>
#include <cmath>

#include "random.hpp"

namespace gm::sim {

namespace {

// Draws a parent of the given sex from generation gen. Within a generation, animals at even
// offsets are males and at odd offsets females, so both sexes are present in every generation of
// two or more animals. Only the first share of the males are sires, so that sires have many
// offspring and half sibs are common, as in a breeding herd.
std::int64_t draw_parent(const Pedigree& ped, std::int64_t gen, bool male, double sire_share,
                         Rng& rng) {
  const std::int64_t first = ped.generation_start[static_cast<std::size_t>(gen)];
  const std::int64_t size = ped.generation_start[static_cast<std::size_t>(gen) + 1] - first;
  const std::int64_t count = male ? (size + 1) / 2 : size / 2;
  if (count == 0) return kUnknown;
  std::int64_t pool = count;
  if (male) {
    const auto sires =
        static_cast<std::int64_t>(std::ceil(static_cast<double>(count) * sire_share));
    pool = std::clamp<std::int64_t>(sires, 1, count);
  }
  const auto k = static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(pool)));
  return first + 2 * k + (male ? 0 : 1);
}

std::int64_t choose_parent(const Pedigree& ped, const Options& opt, std::int64_t gen, bool male,
                           Rng& rng) {
  // The parent is drawn even when it will be written as unknown, so that the unknown-parent share
  // decides which parents are unknown without changing the parents of the other animals.
  const bool unknown = rng.chance(opt.unknown_parent);
  const bool older = rng.chance(opt.overlap) && gen >= 2;
  const std::int64_t parent =
      draw_parent(ped, older ? gen - 2 : gen - 1, male, opt.sire_share, rng);
  return unknown ? kUnknown : parent;
}

std::vector<std::int64_t> select_genotyped(const Options& opt, std::int64_t total) {
  std::vector<std::int64_t> chosen;
  if (opt.select == Selection::last) {
    for (std::int64_t i = total - opt.animals; i < total; ++i) chosen.push_back(i);
    return chosen;
  }
  // Partial Fisher-Yates shuffle, then pedigree order.
  Rng rng(opt.seed, Stream::selection);
  std::vector<std::int64_t> all(static_cast<std::size_t>(total));
  for (std::int64_t i = 0; i < total; ++i) all[static_cast<std::size_t>(i)] = i;
  for (std::int64_t i = 0; i < opt.animals; ++i) {
    const auto j = i + static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(total - i)));
    std::swap(all[static_cast<std::size_t>(i)], all[static_cast<std::size_t>(j)]);
  }
  chosen.assign(all.begin(), all.begin() + opt.animals);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace

Pedigree simulate_pedigree(const Options& opt) {
  Rng rng(opt.seed, Stream::pedigree);
  Pedigree ped;
  const std::int64_t total = pedigree_size(opt);
  ped.animals.reserve(static_cast<std::size_t>(total));
  ped.generation_start.push_back(0);
  ped.animals.resize(static_cast<std::size_t>(opt.founders));
  ped.generation_start.push_back(opt.founders);
  for (std::int64_t gen = 1; gen <= opt.generations; ++gen) {
    for (std::int64_t k = 0; k < opt.per_generation; ++k) {
      Animal a;
      a.generation = gen;
      a.sire = choose_parent(ped, opt, gen, true, rng);
      a.dam = choose_parent(ped, opt, gen, false, rng);
      ped.animals.push_back(a);
    }
    ped.generation_start.push_back(static_cast<std::int64_t>(ped.animals.size()));
  }
  ped.genotyped = select_genotyped(opt, total);
  return ped;
}

}  // namespace gm::sim
