/*
 * Counts conflicts between genotyped offspring and their pedigree parents, where a conflict is a
 * marker at which one animal has class 0 and the other class 2. genotyped_pairs turns the pedigree
 * lines into unique pairs of store rows. count_conflicts packs each animal of the pairs once per
 * block of markers into three bit planes (class 0, class 2, genotyped), then counts conflicts and
 * jointly genotyped markers with bitwise ands and popcounts. parent_progeny_check turns these
 * counts into rates and lists the pairs and markers above the limits. Threads take whole blocks,
 * each with its own planes and per-pair counters, and these are added at the end.
 */
#include "qc/parent_progeny.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <unordered_set>

namespace gm {

namespace {

// Words of 64 markers per block: each thread packs the animals of the pairs over one block at a
// time (three planes of kWords words per animal), so its planes stay small whatever the number of
// markers.
constexpr std::int32_t kWords = 16;
// 16 words of 64 bits make 1024 markers per block.
constexpr std::int32_t kBlockMarkers = 64 * kWords;

enum Plane { kHom0 = 0, kHom2 = 1, kGenotyped = 2 };

// The three planes of animal k over the block's markers.
struct Planes {
  // Under this layout, animal 2's genotyped plane starts at word (2 * 3 + 2) * 16 = 128.
  std::vector<std::uint64_t> bits;  // (animal * 3 + plane) * kWords + word
  std::uint64_t* of(std::size_t k, Plane p) { return bits.data() + (k * 3 + p) * kWords; }
};

// The bits of the 64 bytes at c (fewer at the end: the rest are 0) that equal v.
inline std::uint64_t equal_bits(const std::uint8_t* c, std::uint8_t v) {
  // Each of the four 16-byte loads yields a 16-bit movemask, shifted into place, so byte k of c
  // sets bit k; all 64 bytes are always read.
  const __m128i want = _mm_set1_epi8(static_cast<char>(v));
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * k));
    const auto m = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, want)));
    bits |= static_cast<std::uint64_t>(m) << (16 * k);
  }
  return bits;
}

// classes holds kBlockMarkers bytes, those past b set to kMissingClass.
void pack_row(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t row,
              std::int32_t j0, std::int32_t b, std::uint8_t* classes, std::uint64_t* hom0,
              std::uint64_t* hom2, std::uint64_t* typed) {
  // Markers past b must already hold kMissingClass, so they come out as not genotyped.
  fill_class_row(store, ms, row, j0, b, classes);
  for (std::int32_t w = 0; w < kWords; ++w) {
    const std::uint8_t* c = classes + 64 * w;
    hom0[w] = equal_bits(c, 0);
    hom2[w] = equal_bits(c, 2);
    typed[w] = ~equal_bits(c, kMissingClass);
  }
}

}  // namespace

std::vector<ProgenyPair> genotyped_pairs(const Pedigree& ped,
                                         const std::vector<std::int64_t>& idnum) {
  // Maps each ID to its row; emplace keeps the first row of an ID that is given twice.
  std::unordered_map<std::int64_t, std::int64_t> row_of;
  row_of.reserve(idnum.size());
  for (std::size_t i = 0; i < idnum.size(); ++i) {
    row_of.emplace(idnum[i], static_cast<std::int64_t>(i));
  }
  std::vector<ProgenyPair> pairs;
  std::unordered_set<std::uint64_t> seen;  // a line given twice is one pair
  auto add = [&](std::int64_t animal, std::int64_t parent, bool sire) {
    // Parent 0 and an animal listed as its own parent are skipped, and so is any pair with an
    // animal that is not in the store.
    if (parent == 0 || parent == animal) return;
    const auto o = row_of.find(animal);
    const auto p = row_of.find(parent);
    if (o == row_of.end() || p == row_of.end()) return;
    // The key places the offspring row from bit 33, the parent row from bit 1 and the role in bit
    // 0, so it is distinct for rows below 2^31. The sire and dam roles of the same parent stay two
    // pairs.
    const std::uint64_t key = (static_cast<std::uint64_t>(o->second) << 33) ^
                              (static_cast<std::uint64_t>(p->second) << 1) ^ (sire ? 1 : 0);
    if (!seen.insert(key).second) return;
    pairs.push_back({.offspring = o->second, .parent = p->second, .sire = sire});
  };
  for (std::int32_t k = 0; k < ped.npdg(); ++k) {
    add(ped.animal[k], ped.sire[k], true);
    add(ped.animal[k], ped.dam[k], false);
  }
  return pairs;
}

ConflictCounts count_conflicts(const GenotypeStore& store, const MarkerScaling& ms,
                               const std::vector<ProgenyPair>& pairs) {
  const std::int32_t nloci = ms.nloci();
  const auto npairs = static_cast<std::int64_t>(pairs.size());
  ConflictCounts out;
  out.pair_conflicts.assign(pairs.size(), 0);
  out.pair_compared.assign(pairs.size(), 0);
  out.marker_conflicts.assign(static_cast<std::size_t>(nloci), 0);
  out.marker_pairs.assign(static_cast<std::size_t>(nloci), 0);
  // With no pairs or no markers, the counts come back zeroed at their full sizes.
  if (pairs.empty() || nloci == 0) return out;

  // The animals of the pairs, each packed once per block.
  std::vector<std::int64_t> rows;
  std::unordered_map<std::int64_t, std::size_t> slot;
  auto slot_of = [&](std::int64_t row) {
    // Rows get slots in order of first appearance, so an animal that is in several pairs is packed
    // only once per block.
    const auto [it, added] = slot.emplace(row, rows.size());
    if (added) rows.push_back(row);
    return it->second;
  };
  std::vector<std::pair<std::size_t, std::size_t>> packed(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    packed[k] = {slot_of(pairs[k].offspring), slot_of(pairs[k].parent)};
  }

  const std::int32_t nblocks = (nloci + kBlockMarkers - 1) / kBlockMarkers;
#pragma omp parallel
  {
    Planes planes;
    // Each thread's planes hold every animal of the pairs for one block: rows * 3 * 16 words, so
    // 10,000 animals take 3.84 MB.
    planes.bits.resize(rows.size() * 3 * kWords);
    std::vector<std::uint8_t> classes(kBlockMarkers);
    // Per-thread counters avoid shared writes; they are summed under critical after the loop.
    std::vector<std::int64_t> conflicts(pairs.size(), 0), compared(pairs.size(), 0);
    // Per marker of the block: pairs with opposing homozygotes, and pairs not genotyped in both
    // (rare, so counted by their set bits).
    std::vector<std::int64_t> mk_conflicts(kBlockMarkers), mk_untyped(kBlockMarkers);
#pragma omp for schedule(dynamic, 1)
    for (std::int32_t blk = 0; blk < nblocks; ++blk) {
      const std::int32_t j0 = blk * kBlockMarkers;
      const std::int32_t b = std::min(kBlockMarkers, nloci - j0);
      // Sets the bytes past b to kMissingClass as pack_row requires; only a short last block has
      // such bytes.
      std::fill(classes.begin() + b, classes.end(), kMissingClass);
      for (std::size_t k = 0; k < rows.size(); ++k) {
        pack_row(store, ms, rows[k], j0, b, classes.data(), planes.of(k, kHom0),
                 planes.of(k, kHom2), planes.of(k, kGenotyped));
      }
      std::fill(mk_conflicts.begin(), mk_conflicts.end(), 0);
      std::fill(mk_untyped.begin(), mk_untyped.end(), 0);
      // For example, b = 1000 gives 16 words, and the last of them holds 40 markers.
      const std::int32_t nwords = (b + 63) / 64;
      for (std::int64_t p = 0; p < npairs; ++p) {
        const auto [a, c] = packed[static_cast<std::size_t>(p)];
        const std::uint64_t* a0 = planes.of(a, kHom0);
        const std::uint64_t* a2 = planes.of(a, kHom2);
        const std::uint64_t* at = planes.of(a, kGenotyped);
        const std::uint64_t* c0 = planes.of(c, kHom0);
        const std::uint64_t* c2 = planes.of(c, kHom2);
        const std::uint64_t* ct = planes.of(c, kGenotyped);
        std::int64_t nconf = 0, ntyped = 0;
        for (std::int32_t w = 0; w < nwords; ++w) {
          // A conflict needs one animal with class 0 and the other with class 2, in either
          // direction.
          std::uint64_t conf = (a0[w] & c2[w]) | (a2[w] & c0[w]);
          const std::uint64_t typed = at[w] & ct[w];
          const std::int32_t left = b - 64 * w;
          // Masks the markers of this word that lie inside the block: left = 40 gives the low 40
          // bits, and a full word gives all 64. typed needs no mask, but its complement does.
          const std::uint64_t valid =
              left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
          std::uint64_t untyped = ~typed & valid;
          nconf += std::popcount(conf);
          ntyped += std::popcount(typed);
          // Each set bit adds one to its marker; clearing the lowest set bit each time ends the
          // loop when none remain.
          for (; conf != 0; conf &= conf - 1) ++mk_conflicts[64 * w + std::countr_zero(conf)];
          // The untyped pairs, usually few, are walked bit by bit instead of the typed ones; the
          // number of typed pairs is npairs minus this count.
          for (; untyped != 0; untyped &= untyped - 1) {
            ++mk_untyped[64 * w + std::countr_zero(untyped)];
          }
        }
        conflicts[static_cast<std::size_t>(p)] += nconf;
        compared[static_cast<std::size_t>(p)] += ntyped;
      }
      // Each block's markers are this thread's alone.
      for (std::int32_t jj = 0; jj < b; ++jj) {
        out.marker_conflicts[static_cast<std::size_t>(j0 + jj)] = mk_conflicts[jj];
        // These are the pairs genotyped in both animals at the marker.
        out.marker_pairs[static_cast<std::size_t>(j0 + jj)] = npairs - mk_untyped[jj];
      }
    }
#pragma omp critical
    // The per-pair sums are integers, so the order in which threads add them leaves the result
    // unchanged.
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      out.pair_conflicts[p] += conflicts[p];
      out.pair_compared[p] += compared[p];
    }
  }
  return out;
}

ParentProgenyStats parent_progeny_check(const GenotypeStore& store, const MarkerScaling& ms,
                                        const MapTable& map, const Pedigree& ped,
                                        const std::vector<std::int64_t>& idnum, double max_pair,
                                        double max_marker) {
  const std::vector<ProgenyPair> pairs = genotyped_pairs(ped, idnum);
  const ConflictCounts counts = count_conflicts(store, ms, pairs);
  ParentProgenyStats st;
  st.pairs = static_cast<std::int64_t>(pairs.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::int64_t compared = counts.pair_compared[p];
    if (compared == 0) continue;  // no marker genotyped in both: no rate
    // For example, 3 conflicts over 1,000 jointly genotyped markers give 0.003.
    const double rate =
        static_cast<double>(counts.pair_conflicts[p]) / static_cast<double>(compared);
    // pair_rates holds only pairs that have a comparison, so its indices need not match those of
    // pairs.
    st.pair_rates.push_back(rate);
    if (rate > max_pair) {
      st.listed.push_back({.offspring = idnum[static_cast<std::size_t>(pairs[p].offspring)],
                           .parent = idnum[static_cast<std::size_t>(pairs[p].parent)],
                           .role = pairs[p].sire ? "sire" : "dam",
                           .conflicts = counts.pair_conflicts[p],
                           .compared = compared,
                           .rate = rate,
                           .offspring_row = pairs[p].offspring,
                           .parent_row = pairs[p].parent});
    }
  }
  // Highest rate first; the stable sort keeps pedigree order among equal rates.
  std::stable_sort(st.listed.begin(), st.listed.end(),
                   [](const PairConflict& x, const PairConflict& y) { return x.rate > y.rate; });
  for (std::int32_t j = 0; j < ms.nloci(); ++j) {
    const std::int64_t npairs = counts.marker_pairs[static_cast<std::size_t>(j)];
    if (npairs == 0) continue;
    const std::int64_t nconf = counts.marker_conflicts[static_cast<std::size_t>(j)];
    // The rate is taken over the pairs genotyped in both animals at this marker.
    const double rate = static_cast<double>(nconf) / static_cast<double>(npairs);
    if (rate > max_marker) {
      // ms.locus maps column j back to the map locus that names the marker.
      const std::int32_t l = ms.locus[static_cast<std::size_t>(j)];
      st.markers_listed.push_back({.locus = l,
                                   .name = map.mkname[static_cast<std::size_t>(l)],
                                   .conflicts = nconf,
                                   .pairs = npairs,
                                   .rate = rate});
    }
  }
  // Highest rate first, with equal rates kept in marker order.
  std::stable_sort(
      st.markers_listed.begin(), st.markers_listed.end(),
      [](const MarkerConflict& x, const MarkerConflict& y) { return x.rate > y.rate; });
  return st;
}

}  // namespace gm
