// The filters' statistics over small stores of each data type, and over a store large enough to
// cross the counting pass's stretches of markers and blocks of rows, against a plain count.

#include "qc/filter_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../markers/genotype_fixtures.hpp"
#include "qc/hwe_exact.hpp"

namespace gm {
namespace {

using fixtures::kMiss;
using fixtures::kNa;

struct Counts {
  std::int64_t hom1, het, hom2;
  bool operator==(const Counts&) const = default;
};

Counts counts_at(const GenotypeCounts& c, std::int32_t l) {
  return {c.hom1[l], c.het[l], c.hom2[l]};
}

std::vector<std::uint8_t> all_markers(const GenotypeStore& s) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(s.nloci0), 1);
}

struct SmallStoreCase {
  std::string name;
  GenotypeStore store;
  std::vector<Counts> want;  // per marker
};

class SmallStores : public ::testing::TestWithParam<SmallStoreCase> {};

TEST_P(SmallStores, CountsAndStatistics) {
  const SmallStoreCase& c = GetParam();
  // Both calls get a mask that marks every marker as in use, so each marker below must have counts
  // and statistics.
  const GenotypeCounts got = marker_genotype_counts(c.store, all_markers(c.store));
  const MarkerStats st = marker_stats(c.store, all_markers(c.store));
  for (std::int32_t l = 0; l < c.store.nloci0; ++l) {
    SCOPED_TRACE("marker " + std::to_string(l + 1));
    const Counts& w = c.want[static_cast<std::size_t>(l)];
    EXPECT_EQ(counts_at(got, l), w);
    // The call rate is the number of genotyped animals over all rows, compared exactly. For
    // example, Dosages marker 1 has 4 non-missing values of 5, so 0.8.
    EXPECT_EQ(st.call_rate[l],
              static_cast<double>(w.hom1 + w.het + w.hom2) / static_cast<double>(c.store.nanimals));
    // The p-values must be bit-identical to a direct call on the expected counts, so marker_stats
    // may not count or round differently.
    EXPECT_EQ(st.hwe_p[l], hwe_exact_p(w.hom1, w.het, w.hom2));
    EXPECT_EQ(st.hwe_log10_p[l], hwe_exact_log10_p(w.hom1, w.het, w.hom2));
  }
}

// Dosages, traced: marker 1 rounds 0.0, 0.5, 1.5 and 2.0 to classes 0, 1, 2 and 2, with one
// missing, giving {1, 1, 2}. Marker 2 rounds 0.49, 1.49, 1.2 and 0.2 to 0, 1, 1 and 0, giving {2,
// 2, 0}.
INSTANTIATE_TEST_SUITE_P(
    DataTypes, SmallStores,
    ::testing::Values(
        // Marker 1: alleles 1 and 3 (a 2 is a third code: with either allele a heterozygote).
        // Marker 2: one code only, all homozygotes of allele 1. Marker 3: a negative smallest code;
        // a 0 in either column is missing. Marker 4: nothing but missing alleles.
        SmallStoreCase{"AlleleCodes",
                       fixtures::allele_store({
                           {1, 3, 5, 5, -3, 2, 0, 0},
                           {3, 3, 5, 5, 2, 2, 0, 0},
                           {1, 1, 0, 5, -3, -3, 0, 0},
                           {2, 3, 5, 5, 0, 2, 0, 0},
                           {2, 2, 5, 5, 2, -3, 0, 0},
                       }),
                       {{1, 3, 1}, {0 + 4, 0, 0}, {1, 2, 1}, {0, 0, 0}}},
        SmallStoreCase{"GenotypeCodes",
                       fixtures::code_store({
                           {0, 2, kMiss},
                           {1, 2, kMiss},
                           {kMiss, 2, kMiss},
                           {2, 2, kMiss},
                           {1, 1, kMiss},
                       }),
                       {{1, 2, 1}, {0, 1, 4}, {0, 0, 0}}},
        // Dosages to the nearest class, halves up.
        SmallStoreCase{"Dosages",
                       fixtures::value_store({
                           {0.0, 0.49},
                           {0.5, 1.49},
                           {1.5, kNa},
                           {2.0, 1.2},
                           {kNa, 0.2},
                       }),
                       {{1, 1, 2}, {2, 2, 0}}}),
    [](const auto& info) { return info.param.name; });

// Marker 2 has a genotype in row 1, but its mask flag is 0. Its statistics are NaN and its counts
// stay zero, while marker 1, called in both rows, keeps a rate of 1.0.
TEST(MarkerStats, MarkersNotInUseHaveNoStatistics) {
  const GenotypeStore s = fixtures::code_store({{0, 1, 2}, {1, kMiss, 2}});
  const std::vector<std::uint8_t> in_use{1, 0, 1};
  const MarkerStats st = marker_stats(s, in_use);
  EXPECT_TRUE(std::isnan(st.call_rate[1]));
  EXPECT_TRUE(std::isnan(st.hwe_p[1]));
  EXPECT_TRUE(std::isnan(st.hwe_log10_p[1]));
  EXPECT_EQ(st.call_rate[0], 1.0);
  EXPECT_EQ(counts_at(marker_genotype_counts(s, in_use), 1), (Counts{0, 0, 0}));
}

// A plain count of every genotype, the reference for the large stores.
GenotypeCounts plain_counts(const GenotypeStore& s) {
  GenotypeCounts c;
  c.hom1.assign(s.nloci0, 0);
  c.het.assign(s.nloci0, 0);
  c.hom2.assign(s.nloci0, 0);
  for (std::int64_t i = 0; i < s.nanimals; ++i) {
    for (std::int32_t l = 0; l < s.nloci0; ++l) {
      // Missing genotypes are skipped, so each marker's three counts sum to its number of called
      // rows.
      if (s.missing_at(i, l)) continue;
      int k = 0;
      // Allele pairs are classified by the large store's coding: (1,1) is class 0, (2,2) is class
      // 2, and any other called pair is a heterozygote.
      if (s.datatype == 1) {
        const std::int8_t u = s.code_row(i)[2 * l], v = s.code_row(i)[2 * l + 1];
        k = u == 1 && v == 1 ? 0 : u == 2 && v == 2 ? 2 : 1;  // every marker has codes 1 and 2
      } else if (s.datatype == 2) {
        k = fixtures::code_at(s, i, l);
      } else {
        // floor(x + 0.5) rounds halves up, so 0.5 goes to 1 and 1.5 goes to 2, matching the small
        // Dosages case.
        k = static_cast<int>(std::floor(s.value_row(i)[l] + 0.5));
      }
      // The ternaries pick which of the three vectors to bump at marker l: class 0 is hom1, 1 is
      // het and 2 is hom2.
      ++(k == 0 ? c.hom1 : k == 1 ? c.het : c.hom2)[l];
    }
  }
  return c;
}

// 300 rows (more than one block of 255) by 4100 markers (more than one stretch of 4096).
GenotypeStore large_store(int datatype) {
  // Seeding with the data type makes each store reproducible across runs and different between
  // types.
  std::mt19937 rng(static_cast<unsigned>(datatype));
  const std::int64_t n = 300;
  const std::int32_t nloci0 = 4100;
  if (datatype == 3) {
    std::vector<std::vector<double>> rows(n, std::vector<double>(nloci0));
    for (auto& r : rows) {
      // About one value in ten is missing. Otherwise rng() is drawn again for a dosage in 0.000 to
      // 2.000 in steps of 0.001.
      for (double& x : r) x = rng() % 10 == 0 ? kNa : static_cast<double>(rng() % 2001) / 1000.0;
    }
    return fixtures::value_store(rows);
  }
  // Allele stores hold two columns per marker, so their rows are twice as wide.
  std::vector<std::vector<int>> rows(n, std::vector<int>(datatype == 1 ? 2 * nloci0 : nloci0));
  for (auto& r : rows) {
    for (std::size_t j = 0; j < r.size(); ++j) {
      // A draw is made for every column. For allele stores only the even column's draw is used,
      // and it fills both columns of the pair.
      const int g = rng() % 10 == 0 ? kMiss : static_cast<int>(rng() % 3);
      if (datatype == 2) {
        r[j] = g;
      } else if (j % 2 == 0) {  // alleles 1 and 2; a missing genotype has one allele 0
        // A missing genotype is written as the pair (0, 2). Class 0 becomes (1,1), class 1 becomes
        // (1,2) and class 2 becomes (2,2), which is what plain_counts expects.
        r[j] = g == kMiss ? 0 : g == 2 ? 2 : 1;
        r[j + 1] = g == kMiss ? 2 : g == 0 ? 1 : 2;
      }
    }
  }
  return datatype == 1 ? fixtures::allele_store(rows) : fixtures::code_store(rows);
}

class LargeStores : public ::testing::TestWithParam<int> {};

TEST_P(LargeStores, CountsMatchAPlainCount) {
  const GenotypeStore s = large_store(GetParam());
  const GenotypeCounts got = marker_genotype_counts(s, all_markers(s));
  const GenotypeCounts want = plain_counts(s);
  EXPECT_EQ(got.hom1, want.hom1);
  EXPECT_EQ(got.het, want.het);
  EXPECT_EQ(got.hom2, want.hom2);
}

TEST_P(LargeStores, AnimalCallRatesOverTheGivenMarkers) {
  const GenotypeStore s = large_store(GetParam());
  std::vector<std::uint8_t> markers(static_cast<std::size_t>(s.nloci0), 0);
  // Every third marker from the first is used: 0, 3, ..., 4098, which is 1367 markers. That equals
  // (4100 + 2) / 3 on the next line.
  for (std::size_t l = 0; l < markers.size(); l += 3) markers[l] = 1;
  const std::vector<double> got = animal_call_rates(s, markers);
  const double nused = static_cast<double>((markers.size() + 2) / 3);
  for (std::int64_t i = 0; i < s.nanimals; ++i) {
    std::int64_t called = 0;
    for (std::int32_t l = 0; l < s.nloci0; l += 3) called += !s.missing_at(i, l);
    // ASSERT stops at the first wrong row, so a systematic error reports one row rather than 300.
    ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<double>(called) / nused) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(DataTypes, LargeStores, ::testing::Values(1, 2, 3));

TEST(AnimalCallRates, NoMarkerGivesNoRate) {
  const GenotypeStore s = fixtures::code_store({{0, 1}, {kMiss, 2}});
  // With no marker selected, each rate is a division by zero markers and must come out as NaN.
  for (const double r : animal_call_rates(s, {0, 0})) EXPECT_TRUE(std::isnan(r));
}

TEST(KeepRows, KeepsTheFlaggedRowsInOrder) {
  GenotypeStore codes = fixtures::allele_store({{1, 1}, {1, 2}, {2, 2}, {0, 0}});
  // Rows 2 and 4 are kept, so their allele pairs (1,2) and (0,0) close up to the front, and the
  // ids become 102 and 104.
  keep_rows(codes, {0, 1, 0, 1});
  EXPECT_EQ(codes.nanimals, 2);
  EXPECT_EQ(codes.idnum, (std::vector<std::int64_t>{102, 104}));
  EXPECT_EQ(std::vector<std::int8_t>(codes.codes.begin(), codes.codes.end()),
            (std::vector<std::int8_t>{1, 2, 0, 0}));
  GenotypeStore values = fixtures::value_store({{0.5}, {1.5}, {kNa}});
  // Value stores keep a NaN row as NaN when it is moved.
  keep_rows(values, {1, 0, 1});
  EXPECT_EQ(values.nanimals, 2);
  EXPECT_EQ(values.idnum, (std::vector<std::int64_t>{101, 103}));
  ASSERT_EQ(values.values.size(), 2u);
  EXPECT_EQ(values.values[0], 0.5);
  EXPECT_TRUE(std::isnan(values.values[1]));
}

// Packed classes: the kept animals close up across byte boundaries, and the bits after the last
// one are cleared (a count over the column's bytes would take them for genotypes).
TEST(KeepRows, ClosesUpPackedColumns) {
  std::vector<std::vector<int>> rows;
  // Column 1 cycles codes 0 to 2 and is never missing. Column 2 is missing in rows 1, 5 and 9 (i %
  // 4 == 1). Column 3 is always missing.
  for (int i = 0; i < 11; ++i) rows.push_back({i % 3, i % 4 == 1 ? kMiss : 2, kMiss});
  const std::vector<std::uint8_t> keep = {1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1};
  GenotypeStore s = fixtures::code_store(rows);
  keep_rows(s, keep);
  std::vector<std::vector<int>> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (keep[i]) kept.push_back(rows[i]);
  }
  ASSERT_EQ(s.nanimals, 7);
  EXPECT_EQ(s.idnum, (std::vector<std::int64_t>{101, 103, 104, 106, 107, 108, 111}));
  // The closed-up store must decode to the same codes as a store built directly from the kept
  // rows.
  EXPECT_EQ(fixtures::codes_of(s), fixtures::codes_of(fixtures::code_store(kept)));
  const GenotypeCounts c = marker_genotype_counts(s, all_markers(s));
  // Marker 3 is all missing. Any nonzero count here would come from stale bits left past the
  // seventh kept animal.
  EXPECT_EQ(counts_at(c, 2), (Counts{0, 0, 0}));
  EXPECT_EQ(c.hom1[0] + c.het[0] + c.hom2[0], 7);
  // Over marker 3 alone, no kept animal is called, so each of the 7 rates is exactly 0.
  EXPECT_EQ(animal_call_rates(s, {0, 0, 1}), std::vector<double>(7, 0.0));
  keep_rows(s, std::vector<std::uint8_t>(7, 0));  // none kept: no column bytes at all
  EXPECT_EQ(s.nanimals, 0);
  EXPECT_TRUE(s.packed.empty());
}

}  // namespace
}  // namespace gm
