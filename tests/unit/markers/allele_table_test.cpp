#include "markers/allele_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "genotype_fixtures.hpp"

namespace gm {
namespace {

using fixtures::kMiss;
using fixtures::kNa;

void expect_freqs(const AlleleTable& t, std::int32_t l, double q, double p) {
  SCOPED_TRACE("marker " + std::to_string(l + 1));
  EXPECT_EQ(t.freq1[l], q);
  EXPECT_EQ(t.freq2[l], p);
}

TEST(AlleleFrequencies, AlleleCodesSmallestAndLargest) {
  // Marker 1: codes 1, 2, 3; allele 1 = 1, allele 2 = 3, the 2s count for neither (1 vs 4).
  // Marker 2: the smallest code only in the second column, the largest only in the first.
  // Marker 3: a negative code is the smallest nonzero code.
  const GenotypeStore store = fixtures::allele_store({
      {1, 3, 5, 0, -3, 2},
      {2, 3, 5, 0, 2, 2},
      {3, 3, 0, 4, 2, 0},
      {0, 2, 0, 0, 0, 0},
  });
  const AlleleTable t = allele_frequencies(store, fixtures::plain_map(3), kSingle0001);
  EXPECT_EQ(t.allele1, (std::vector<double>{1.0, 4.0, -3.0}));
  EXPECT_EQ(t.allele2, (std::vector<double>{3.0, 5.0, 2.0}));
  expect_freqs(t, 0, 1.0 / 5.0, 4.0 / 5.0);
  expect_freqs(t, 1, 1.0 / 3.0, 2.0 / 3.0);
  expect_freqs(t, 2, 1.0 / 5.0, 4.0 / 5.0);
  EXPECT_EQ(t.nloci, 3);
}

TEST(AlleleFrequencies, GenotypeValuesSkipMissing) {
  const GenotypeStore codes = fixtures::code_store({{2}, {kMiss}, {1}, {2}});
  const AlleleTable t2 = allele_frequencies(codes, fixtures::plain_map(1), kSingle0001);
  EXPECT_EQ(t2.allele1[0], 1.0);
  EXPECT_EQ(t2.allele2[0], 2.0);
  expect_freqs(t2, 0, 1.0 - 5.0 / 6.0, 5.0 / 6.0);

  const GenotypeStore values = fixtures::value_store({{0.5}, {kNa}, {1.75}});
  const AlleleTable t3 = allele_frequencies(values, fixtures::plain_map(1), kSingle0001);
  EXPECT_EQ(t3.allele1[0], 1.0);
  EXPECT_EQ(t3.allele2[0], 2.0);
  expect_freqs(t3, 0, 1.0 - 0.5625, 0.5625);
}

// A marker on which no animal has a value gets 1.0 / 0.0; datatype 3 drops it whatever the
// minimum MAF, the others keep it when the minimum MAF is not above 0.
TEST(AlleleFrequencies, MarkerWithoutAnyValue) {
  struct Case {
    int datatype;
    double minmaf;
    std::uint8_t used;
  };
  const Case cases[] = {
      {1, kSingle0001, 0}, {1, 0.0, 1}, {2, kSingle0001, 0}, {2, 0.0, 1},
      {2, -1.0, 1},        {3, 0.0, 0}, {3, -1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("datatype " + std::to_string(c.datatype) + ", minmaf " + std::to_string(c.minmaf));
    GenotypeStore store;
    if (c.datatype == 1) store = fixtures::allele_store({{0, 0, 1, 2}, {0, 0, 2, 2}});
    if (c.datatype == 2) store = fixtures::code_store({{kMiss, 1}, {kMiss, 2}});
    if (c.datatype == 3) store = fixtures::value_store({{kNa, 1.0}, {kNa, 2.0}});
    const AlleleTable t = allele_frequencies(store, fixtures::plain_map(2), c.minmaf);
    expect_freqs(t, 0, 1.0, 0.0);
    EXPECT_EQ(t.used[0], c.used);
    EXPECT_EQ(t.used[1], 1);
    EXPECT_EQ(t.nloci, 1 + c.used);
  }
}

TEST(AlleleFrequencies, MonomorphicMarkersNeedMinmafZero) {
  // Datatype 1 with the single code 2; datatype 2 with p = 0 and p = 1; datatype 3 with p = 1.
  const GenotypeStore s1 = fixtures::allele_store({{2, 2, 1, 2}, {2, 0, 1, 1}});
  const GenotypeStore s2 = fixtures::code_store({{0, 2, 1}, {0, 2, 0}});
  const GenotypeStore s3 = fixtures::value_store({{2.0, 0.3}, {2.0, 0.6}});
  for (const double minmaf : {0.0, kSingle0001}) {
    SCOPED_TRACE("minmaf " + std::to_string(minmaf));
    const std::uint8_t kept = minmaf == 0.0 ? 1 : 0;
    const AlleleTable t1 = allele_frequencies(s1, fixtures::plain_map(2), minmaf);
    EXPECT_EQ(t1.allele1[0], 2.0);
    EXPECT_EQ(t1.allele2[0], 2.0);
    expect_freqs(t1, 0, 1.0, 0.0);
    EXPECT_EQ(t1.used, (std::vector<std::uint8_t>{kept, 1}));

    const AlleleTable t2 = allele_frequencies(s2, fixtures::plain_map(3), minmaf);
    expect_freqs(t2, 0, 1.0, 0.0);
    expect_freqs(t2, 1, 0.0, 1.0);
    EXPECT_EQ(t2.used, (std::vector<std::uint8_t>{kept, kept, 1}));
    EXPECT_EQ(t2.nloci, 1 + 2 * kept);

    const AlleleTable t3 = allele_frequencies(s3, fixtures::plain_map(2), minmaf);
    expect_freqs(t3, 0, 0.0, 1.0);
    EXPECT_EQ(t3.used, (std::vector<std::uint8_t>{kept, 1}));
  }
}

TEST(AlleleFrequencies, MinorAlleleEqualToMinmafStays) {
  // p = 0.25 and p = 0.75 exactly.
  const GenotypeStore store = fixtures::code_store({{1, 2}, {0, 1}});
  const AlleleTable at = allele_frequencies(store, fixtures::plain_map(2), 0.25);
  EXPECT_EQ(at.used, (std::vector<std::uint8_t>{1, 1}));
  const AlleleTable above =
      allele_frequencies(store, fixtures::plain_map(2), std::nextafter(0.25, 1.0));
  EXPECT_EQ(above.used, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(above.nloci, 0);

  // The default minimum is 0.001 in single precision, slightly above the double 0.001: a marker
  // with p = 1 / 1000 exactly is dropped by it.
  std::vector<std::vector<int>> rows(500, std::vector<int>{0});
  rows[0][0] = 1;
  const GenotypeStore rare = fixtures::code_store(rows);
  EXPECT_EQ(allele_frequencies(rare, fixtures::plain_map(1), Settings{}.minmaf).used[0], 0);
  EXPECT_EQ(allele_frequencies(rare, fixtures::plain_map(1), 0.001).used[0], 1);
}

TEST(AlleleFrequencies, MapCodeZeroDropsMarker) {
  const GenotypeStore store = fixtures::code_store({{0, 1, 2, 1}, {1, 1, 1, 2}});
  const AlleleTable t =
      allele_frequencies(store, fixtures::plain_map(4, {}, {1, 0, 2, -1}), kSingle0001);
  EXPECT_EQ(t.used, (std::vector<std::uint8_t>{1, 0, 1, 1}));
  EXPECT_EQ(t.nloci, 3);
  expect_freqs(t, 1, 0.5, 0.5);  // frequencies are still computed
}

TEST(BaseRows, FirstRowOfEachListedIdInRowOrder) {
  EXPECT_EQ(base_rows({5, 7, 5, 9, 7}, {9, 5, 42, 5}), (std::vector<std::int64_t>{0, 3}));
  EXPECT_TRUE(base_rows({5, 7}, {}).empty());
}

TEST(BasePopulationFrequencies, AlleleCodes) {
  // Rows 0 and 2 are the base animals.
  // Marker 1: code 2 only, a missing allele among the base animals: c1 = c2 = 3 -> 0.5 / 0.5.
  // Marker 2: code 2 only, base complete: c1 = c2 = 2 * nbase -> unchanged.
  // Marker 3: base 1, 2, 2, 2 -> 0.25 / 0.75.
  // Marker 4: base without allele 2 -> unchanged.
  const GenotypeStore store = fixtures::allele_store({
      {2, 0, 2, 2, 1, 2, 1, 1},
      {2, 2, 2, 0, 1, 1, 2, 2},
      {2, 2, 2, 2, 2, 2, 1, 1},
  });
  const AlleleTable all = allele_frequencies(store, fixtures::plain_map(4), 0.0);
  expect_freqs(all, 1, 1.0, 0.0);
  expect_freqs(all, 3, 2.0 / 3.0, 1.0 / 3.0);

  AlleleTable t = all;
  base_population_frequencies(t, store, {0, 2}, 2);
  expect_freqs(t, 0, 0.5, 0.5);
  expect_freqs(t, 1, 1.0, 0.0);
  expect_freqs(t, 2, 0.25, 0.75);
  expect_freqs(t, 3, 2.0 / 3.0, 1.0 / 3.0);
  EXPECT_EQ(t.used, all.used);

  // nbase is the length of the list: with an ID of the list not found, marker 2 no longer has
  // c1 = 2 * nbase and gets 0.5 / 0.5.
  AlleleTable u = all;
  base_population_frequencies(u, store, {0, 2}, 3);
  expect_freqs(u, 1, 0.5, 0.5);
}

TEST(BasePopulationFrequencies, GenotypeValues) {
  // Base rows 0, 1, 2. Marker 1: 0, 1, missing -> c1 = 3, c2 = 1. Marker 2: base all 2 ->
  // unchanged. Marker 3: base all missing -> unchanged.
  const GenotypeStore store = fixtures::code_store({
      {0, 2, kMiss},
      {1, 2, kMiss},
      {kMiss, 2, kMiss},
      {2, 0, 1},
  });
  AlleleTable t = allele_frequencies(store, fixtures::plain_map(3), kSingle0001);
  base_population_frequencies(t, store, {0, 1, 2}, 3);
  expect_freqs(t, 0, 0.75, 0.25);
  expect_freqs(t, 1, 0.25, 0.75);
  expect_freqs(t, 2, 0.5, 0.5);
}

TEST(BasePopulationFrequencies, ExpectedGenotypes) {
  // Base rows 0 and 1. Marker 1: p = 1.5 / 4. Markers 2 and 4: p = 0 and p = 1 in the base ->
  // unchanged. Marker 3: no base value -> unchanged.
  const GenotypeStore store = fixtures::value_store({
      {0.5, 0.0, kNa, 2.0},
      {1.0, 0.0, kNa, 2.0},
      {kNa, 1.0, 1.0, 0.0},
      {2.0, 1.0, 2.0, 0.0},
  });
  AlleleTable t = allele_frequencies(store, fixtures::plain_map(4), kSingle0001);
  base_population_frequencies(t, store, {0, 1}, 2);
  expect_freqs(t, 0, 0.625, 0.375);
  expect_freqs(t, 1, 0.75, 0.25);
  expect_freqs(t, 2, 0.25, 0.75);
  expect_freqs(t, 3, 0.5, 0.5);
}

TEST(BasePopulationFrequencies, UseFlagsDoNotChange) {
  // Marker 1 is rare over all 1200 animals (p = 1 / 1200) and common in base rows 0 and 1.
  // Marker 2 is common over all animals and rare in base rows 0 .. 999 (p = 1 / 2000).
  std::vector<std::vector<int>> rows(1200, std::vector<int>{0, 0});
  rows[0] = {2, 1};
  for (std::size_t i = 1000; i < rows.size(); ++i) rows[i][1] = 2;
  const GenotypeStore store = fixtures::code_store(rows);
  const AlleleTable all = allele_frequencies(store, fixtures::plain_map(2), kSingle0001);
  ASSERT_EQ(all.used, (std::vector<std::uint8_t>{0, 1}));

  AlleleTable t = all;
  base_population_frequencies(t, store, {0, 1}, 2);
  expect_freqs(t, 0, 0.5, 0.5);
  EXPECT_EQ(t.used, all.used);
  EXPECT_EQ(t.nloci, 1);

  std::vector<std::int64_t> first_thousand(1000);
  for (std::int64_t i = 0; i < 1000; ++i) first_thousand[i] = i;
  AlleleTable u = all;
  base_population_frequencies(u, store, first_thousand, 1000);
  expect_freqs(u, 1, 1999.0 / 2000.0, 1.0 / 2000.0);
  EXPECT_EQ(u.used, all.used);
  EXPECT_EQ(u.nloci, 1);
}

TEST(UserFrequencies, FirstEntryInRangeReplaces) {
  // M1 unlisted; M2 listed twice (first wins); M3 first entry 1.0 (ignored, search ends there);
  // M4 0.0 and M5 1.5 ignored; M6 excluded by its map code but listed: its frequency changes,
  // its use flag does not.
  const GenotypeStore store = fixtures::code_store({{0, 1, 2, 1, 0, 1}, {1, 1, 1, 2, 2, 1}});
  const MapTable map = fixtures::plain_map(6, {}, {1, 1, 1, 1, 1, 0});
  const AlleleTable all = allele_frequencies(store, map, kSingle0001);
  UserFreqs user;
  user.mkbase = {"M2", "M3", "M6", "M2", "M4", "M3", "M5", "M10"};
  user.freqbase = {0.3, 1.0, 0.4, 0.6, 0.0, 0.2, 1.5, 0.9};
  AlleleTable t = all;
  user_frequencies(t, map, user);
  expect_freqs(t, 0, all.freq1[0], all.freq2[0]);
  expect_freqs(t, 1, 1.0 - 0.3, 0.3);
  expect_freqs(t, 2, all.freq1[2], all.freq2[2]);
  expect_freqs(t, 3, all.freq1[3], all.freq2[3]);
  expect_freqs(t, 4, all.freq1[4], all.freq2[4]);
  expect_freqs(t, 5, 1.0 - 0.4, 0.4);
  EXPECT_EQ(t.used, all.used);
  EXPECT_EQ(t.nloci, 5);
}

}  // namespace
}  // namespace gm
