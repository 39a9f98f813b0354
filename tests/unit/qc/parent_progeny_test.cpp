#include "qc/parent_progeny.hpp"

#include <gtest/gtest.h>

#include "../markers/genotype_fixtures.hpp"
#include "../pedigree_lines.hpp"

namespace gm {
namespace {

using fixtures::kMiss;

// Pedigree lines as new IDs; the fixture's genotyped animals are 101 .. 100 + n.
Pedigree pedigree_of(const std::vector<std::array<std::int64_t, 3>>& lines) {
  return pedigree_of_lines(lines);
}

// Every used marker but every seventh of the map: the columns of M skip map markers.
MarkerScaling scaling_skipping_sevenths(std::int32_t nloci0) {
  MarkerScaling ms;
  for (std::int32_t l = 0; l < nloci0; ++l) {
    if (l % 7 != 3) ms.locus.push_back(l);
  }
  ms.a1.assign(ms.locus.size(), 1);
  ms.a2.assign(ms.locus.size(), 2);
  return ms;
}

// The same genotypes in the three data types: allele pairs, codes, and dosages at the edges of
// the rounding to the nearest class (0.49 is 0, 0.5 and 1.49 are 1, 1.5 is 2).
GenotypeStore store_of_type(int datatype, const std::vector<std::vector<int>>& rows) {
  if (datatype == 2) return fixtures::code_store(rows);
  if (datatype == 1) {
    std::vector<std::vector<int>> alleles;
    int flip = 0;
    for (const auto& r : rows) {
      std::vector<int> a;
      for (const int c : r) {
        const int het_first = (flip++ % 2) + 1;  // 1/2 and 2/1 for a heterozygote
        if (c == kMiss) a.insert(a.end(), {flip % 2 == 0 ? 0 : 1, 0});
        if (c == 0) a.insert(a.end(), {1, 1});
        if (c == 1) a.insert(a.end(), {het_first, 3 - het_first});
        if (c == 2) a.insert(a.end(), {2, 2});
      }
      alleles.push_back(a);
    }
    return fixtures::allele_store(alleles);
  }
  std::vector<std::vector<double>> values;
  int turn = 0;
  for (const auto& r : rows) {
    std::vector<double> v;
    for (const int c : r) {
      const bool edge = turn++ % 2 == 0;
      if (c == kMiss) v.push_back(fixtures::kNa);
      if (c == 0) v.push_back(edge ? 0.49 : 0.0);
      if (c == 1) v.push_back(edge ? 0.5 : 1.49);
      if (c == 2) v.push_back(edge ? 1.5 : 2.0);
    }
    values.push_back(v);
  }
  return fixtures::value_store(values);
}

// The pairs of a pedigree: only lines whose animal and parent are both genotyped, sire before
// dam, a line given twice once, and the first row of an ID counts.
TEST(ParentProgeny, PairsOfGenotypedAnimals) {
  const std::vector<std::int64_t> idnum = {101, 102, 103, 104, 105, 106, 103};
  const Pedigree ped = pedigree_of({{105, 101, 102},
                                    {106, 101, 0},
                                    {107, 103, 104},  // offspring not genotyped
                                    {104, 999, 103},  // sire not genotyped
                                    {105, 101, 102},  // the same line again
                                    {103, 106, 0}});
  const std::vector<ProgenyPair> pairs = genotyped_pairs(ped, idnum);
  ASSERT_EQ(pairs.size(), 5u);
  const std::vector<std::array<std::int64_t, 3>> want = {
      {4, 0, 1}, {4, 1, 0}, {5, 0, 1}, {3, 2, 0}, {2, 5, 1}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(pairs[k].offspring, want[k][0]) << k;
    EXPECT_EQ(pairs[k].parent, want[k][1]) << k;
    EXPECT_EQ(pairs[k].sire, want[k][2] == 1) << k;
  }
}

// The packed counts equal a plain count over the genotypes, per pair and per marker, in each
// data type, over markers that span two blocks of the packing and a partial last word.
TEST(ParentProgeny, CountsEqualPlainCount) {
  constexpr std::int64_t n = 9;
  constexpr std::int32_t nloci0 = 1250;
  fixtures::GenotypeStream stream(77);
  std::vector<std::vector<int>> rows(n, std::vector<int>(nloci0));
  for (auto& r : rows) {
    for (int& v : r) v = stream.next();
  }
  // Animal 4 descends from 0: mostly their genotypes agree, so conflicts are not all chance.
  for (std::int32_t l = 0; l < nloci0; l += 2) rows[4][l] = rows[0][l];
  const MarkerScaling ms = scaling_skipping_sevenths(nloci0);
  const Pedigree ped =
      pedigree_of({{105, 101, 102}, {106, 101, 103}, {109, 0, 108}, {108, 107, 0}});
  const std::vector<std::int64_t> idnum = fixtures::default_ids(n);
  const std::vector<ProgenyPair> pairs = genotyped_pairs(ped, idnum);
  ASSERT_EQ(pairs.size(), 6u);

  std::vector<std::int64_t> conflicts(pairs.size()), compared(pairs.size());
  std::vector<std::int64_t> mk_conflicts(ms.locus.size()), mk_pairs(ms.locus.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    for (std::size_t j = 0; j < ms.locus.size(); ++j) {
      const int a = rows[pairs[p].offspring][ms.locus[j]];
      const int b = rows[pairs[p].parent][ms.locus[j]];
      if (a == kMiss || b == kMiss) continue;
      ++compared[p];
      ++mk_pairs[j];
      if (a + b == 2 && a != 1) {
        ++conflicts[p];
        ++mk_conflicts[j];
      }
    }
  }
  for (const int datatype : {1, 2, 3}) {
    SCOPED_TRACE("datatype " + std::to_string(datatype));
    const GenotypeStore store = store_of_type(datatype, rows);
    const ConflictCounts c = count_conflicts(store, ms, pairs);
    EXPECT_EQ(c.pair_conflicts, conflicts);
    EXPECT_EQ(c.pair_compared, compared);
    EXPECT_EQ(c.marker_conflicts, mk_conflicts);
    EXPECT_EQ(c.marker_pairs, mk_pairs);
  }
  EXPECT_LT(conflicts[0], conflicts[1]);  // 4 and its parent 0, 4 and another animal
}

// The whole check: rates, the pairs and markers strictly above their limits, highest first, with
// new IDs, rows, roles and map names.
TEST(ParentProgeny, ListsPairsAndMarkersAboveTheLimits) {
  // Markers M1 .. M6; M3 is excluded from the used markers.
  const GenotypeStore store = fixtures::code_store({
      {0, 0, 0, 1, 2, 2},      // 101: parent
      {2, 0, 1, kMiss, 2, 1},  // 102: offspring of 101 (sire) and 103 (dam)
      {0, 2, 2, 1, 1, 0},      // 103
      {2, 2, 2, 2, kMiss, 0},  // 104: offspring of 101 (sire)
  });
  const MapTable map = fixtures::plain_map(6);
  MarkerScaling ms;
  ms.locus = {0, 1, 3, 4, 5};
  const Pedigree ped = pedigree_of({{102, 101, 103}, {104, 101, 0}});
  const ParentProgenyStats st =
      parent_progeny_check(store, ms, map, ped, store.idnum, /*max_pair=*/0.25,
                           /*max_marker=*/0.5);
  // 102-101: M1 conflicts of 4 compared (M4 missing); 102-103: M1, M2 of 4;
  // 104-101: M1, M2, M6 of 4 (M5 missing).
  EXPECT_EQ(st.pairs, 3);
  EXPECT_EQ(st.pair_rates, (std::vector<double>{0.25, 0.5, 0.75}));
  ASSERT_EQ(st.listed.size(), 2u);  // 0.25 is not above the limit
  EXPECT_EQ(st.listed[0].offspring, 104);
  EXPECT_EQ(st.listed[0].parent, 101);
  EXPECT_EQ(st.listed[0].role, "sire");
  EXPECT_EQ(st.listed[0].conflicts, 3);
  EXPECT_EQ(st.listed[0].compared, 4);
  EXPECT_EQ(st.listed[0].offspring_row, 3);
  EXPECT_EQ(st.listed[1].parent, 103);
  EXPECT_EQ(st.listed[1].role, "dam");
  EXPECT_EQ(st.listed[1].rate, 0.5);
  // M1: 3 of 3 pairs; M2: 2 of 3; M6: 1 of 3 (not above 0.5).
  ASSERT_EQ(st.markers_listed.size(), 2u);
  EXPECT_EQ(st.markers_listed[0].name, "M1");
  EXPECT_EQ(st.markers_listed[0].locus, 0);
  EXPECT_EQ(st.markers_listed[0].conflicts, 3);
  EXPECT_EQ(st.markers_listed[0].pairs, 3);
  EXPECT_EQ(st.markers_listed[1].name, "M2");
  EXPECT_DOUBLE_EQ(st.markers_listed[1].rate, 2.0 / 3.0);
}

}  // namespace
}  // namespace gm
