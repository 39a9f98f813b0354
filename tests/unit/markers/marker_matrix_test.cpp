/*
 * Builds small genotype stores, derives allele frequencies from them, and passes both with run
 * settings to prepare_marker_matrix, which writes its console lines into a captured string and
 * returns a MarkerScaling. The tests read M back from that scaling through the row fill
 * (m_by_rows), the column-block fill and the genotype-class fill, and compare it with expected_m,
 * which rebuilds M from its formula out of plain genotype values. They also check the exact
 * console lines of the missing-genotype summary. Bad data must raise an Error of kind Degenerate
 * whose message names the cause.
 */
#include "markers/marker_matrix.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "genotype_fixtures.hpp"
#include "support/error.hpp"
#include "support/free_format.hpp"

namespace gm {
namespace {

using fixtures::kMiss;
using fixtures::kNa;
using fixtures::m_by_rows;

// Genotype values of a datatype 2 or 3 store, NaN for a missing genotype.
std::vector<std::vector<double>> values_of(const GenotypeStore& store) {
  // One row per animal and one column per map marker, excluded markers included; expected_m picks
  // the used ones by their map index.
  std::vector<std::vector<double>> x(store.nanimals, std::vector<double>(store.nloci0));
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    for (std::int32_t l = 0; l < store.nloci0; ++l) {
      if (store.datatype == 3) {
        // Datatype 3 values are copied as stored, so a missing genotype is already NaN.
        x[i][l] = store.value_row(i)[l];
      } else {
        // Datatype 2 codes are decoded through the packed store; kMiss becomes NaN so that
        // expected_m can find missing genotypes with isnan.
        const int g = fixtures::code_at(store, i, l);
        x[i][l] = g == kMiss ? kNa : g;
      }
    }
  }
  return x;
}

// 1 / sqrt(0.5 L) in single precision, worked out by hand for the marker counts used here.
double method5_factor(std::int32_t nloci) {
  if (nloci == 3) return 0.8164965510368347;
  // Any other marker count fails the test, and the 0.0 returned makes every expected value of
  // scale method 5 zero.
  ADD_FAILURE() << "no hand value for L = " << nloci;
  return 0.0;
}

// M from its defining formula, M(i,j) = (x - 2c) r(i) sqrt(w(j)) s(j), written out column by
// column.
struct Expected {
  std::vector<double> m;  // n x L, column-major
  // One factor per animal; it stays 1.0 unless the settings ask for the missing-genotype
  // adjustment.
  std::vector<double> rowfactor;
  // Sum over the used markers of 2pq, after any expected-genotype replacement.
  double sum2pq = 0.0;
  double at(std::size_t n, std::size_t i, std::size_t j) const { return m[i + j * n]; }
};

// Markers with a use flag of 1 become columns in map order. Weights are divided by their mean, so
// weights 1, 2, 3 (mean 2) become 0.5, 1, 1.5. With expected_genotypes set, 2pq = 0 is replaced by
// the single-precision 0.01, and p = 0 or p = 1 get their replacement centring frequencies.
Expected expected_m(const std::vector<std::vector<double>>& x, const AlleleTable& t,
                    const std::vector<double>& wt0, const Settings& s, bool expected_genotypes) {
  const std::size_t n = x.size();
  std::vector<std::int32_t> cols;
  for (std::int32_t l = 0; l < t.nloci0(); ++l) {
    if (t.used[l] == 1) cols.push_back(l);
  }
  const std::size_t nl = cols.size();
  const double L = static_cast<double>(nl);
  std::vector<double> twopq(nl), centre(nl), w(nl);
  std::vector<double> nmiss(n, 0.0), miss2pq(n, 0.0);
  Expected e;
  double wsum = 0.0;
  for (std::size_t j = 0; j < nl; ++j) {
    const std::int32_t l = cols[j];
    const double p = t.freq2[l], q = t.freq1[l];
    twopq[j] = 2 * p * q;
    centre[j] = p;
    if (expected_genotypes) {
      if (twopq[j] == 0.0) twopq[j] = 0.009999999776482582;
      if (p == 0.0) centre[j] = 0.009999999776482582;
      if (p == 1.0) centre[j] = 0.9900000095367432;
    }
    // Centring method 0 centres on 0 and method 5 on 0.5; any other method keeps p, or the
    // replacement from the lines above.
    if (s.freqmethod == 0) centre[j] = 0.0;
    if (s.freqmethod == 5) centre[j] = 0.5;
    e.sum2pq += twopq[j];
    for (std::size_t i = 0; i < n; ++i) {
      // Only used markers count towards an animal's missing genotypes.
      if (!std::isnan(x[i][l])) continue;
      nmiss[i] += 1.0;
      // The raw 2pq, not the replaced one, so a missing genotype at p = 0 adds nothing to the
      // animal's missing sum.
      miss2pq[i] += 2 * p * q;
    }
    w[j] = wt0[l];
    wsum += w[j];
  }
  // Dividing by wsum / L makes the weights average exactly 1.
  for (double& v : w) v /= wsum / L;
  e.rowfactor.assign(n, 1.0);
  const bool adjust =
      s.adjscalemiss >= 1 && (s.scalemethod == 1 || s.scalemethod == 2 || s.scalemethod == 5);
  // The loop does nothing without the adjustment, so every row factor stays exactly 1.0.
  for (std::size_t i = 0; i < n && adjust; ++i) {
    // Scale method 1 adjusts by the share of sum2pq that is lost; methods 2 and 5 by the share of
    // markers lost. An animal missing one of three markers gets sqrt(3 / 2).
    e.rowfactor[i] = s.scalemethod == 1 ? std::sqrt(e.sum2pq / (e.sum2pq - miss2pq[i]))
                                        : std::sqrt(L / (L - nmiss[i]));
  }
  e.m.resize(n * nl);
  for (std::size_t j = 0; j < nl; ++j) {
    const std::int32_t l = cols[j];
    // Scale method 3 keeps this default and multiplies by 2pq.
    double scale = twopq[j];
    if (s.scalemethod == 1) scale = 1.0 / std::sqrt(e.sum2pq);
    if (s.scalemethod == 2) scale = 1.0 / std::sqrt(twopq[j] * L);
    if (s.scalemethod == 5) scale = method5_factor(static_cast<std::int32_t>(nl));
    for (std::size_t i = 0; i < n; ++i) {
      // A missing genotype takes 2p whatever the centring, so under centring by p it comes out as
      // 0.
      const double value = std::isnan(x[i][l]) ? 2 * t.freq2[l] : x[i][l];
      e.m[i + j * n] = (value - 2 * centre[j]) * e.rowfactor[i] * std::sqrt(w[j]) * scale;
    }
  }
  return e;
}

// The tolerance is relative, 1e-14 times |want|, but never smaller than 1e-14 absolute, so values
// near zero are not held to a vanishing bound.
void expect_close(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k], want[k], 1e-14 * std::max(1.0, std::fabs(want[k]))) << "element " << k;
  }
}

// Every setting not named keeps its default.
Settings methods(std::int32_t scalemethod, std::int32_t freqmethod, std::int32_t adjscalemiss) {
  Settings s;
  s.scalemethod = scalemethod;
  s.freqmethod = freqmethod;
  s.adjscalemiss = adjscalemiss;
  return s;
}

// The two summary lines are formatted through Record exactly as prepare_marker_matrix prints them,
// each ending in a newline, so a whole captured console can be compared as a string.
std::string missing_lines(double average_missing, double average_reduction) {
  return Record()
             .text("average number of missing genotypes per individuals  ")
             .real(average_missing)
             .str() +
         "\n" +
         Record()
             .text("Average reduction of sum2pq due to missing genotypes ")
             .real(average_reduction)
             .str() +
         "\n";
}

// Four animals, four map markers; the third is excluded by its map code. Used markers: p = 1/2,
// 5/6 (animal 2 missing) and 3/8; weights 1, 2, 3 -> 0.5, 1, 1.5.
class SmallPanel : public ::testing::Test {
 protected:
  // Marker 1: 0, 1, 2, 1 gives p = 4/8. Marker 2: 1, 2, 2 with one missing gives 5/6. Marker 4: 1,
  // 0, 1, 1 gives 3/8.
  const GenotypeStore store_ = fixtures::code_store({
      {0, 1, 2, 1},
      {1, kMiss, 2, 0},
      {2, 2, 0, 1},
      {1, 2, 1, 1},
  });
  // The weight 9.0 sits on the marker with map code 0, so it never reaches the mean.
  const MapTable map_ = fixtures::plain_map(4, {1.0, 2.0, 9.0, 3.0}, {1, 1, 0, 1});
  const AlleleTable mfreq_ = allele_frequencies(store_, map_, kSingle0001);
};

TEST_F(SmallPanel, EveryScaleAndCentringMethod) {
  ASSERT_EQ(mfreq_.nloci, 3);
  for (const std::int32_t scalemethod : {1, 2, 5, 3}) {
    for (const std::int32_t freqmethod : {1, 0, 5}) {
      for (const std::int32_t adjscalemiss : {1, 0}) {
        SCOPED_TRACE("scalemethod " + std::to_string(scalemethod) + ", freqmethod " +
                     std::to_string(freqmethod) + ", adjscalemiss " + std::to_string(adjscalemiss));
        const Settings s = methods(scalemethod, freqmethod, adjscalemiss);
        Console console = Console::to_string();
        const MarkerScaling ms =
            prepare_marker_matrix(store_, mfreq_, map_, make_run_plan(s).markers, console);
        const Expected e = expected_m(values_of(store_), mfreq_, map_.wt0, s, false);
        // Map indices of the used markers; index 2 is left out by its map code.
        EXPECT_EQ(ms.locus, (std::vector<std::int32_t>{0, 1, 3}));
        EXPECT_DOUBLE_EQ(ms.sum2pq, e.sum2pq);
        expect_close(ms.rowfactor, e.rowfactor);
        expect_close(m_by_rows(store_, ms), e.m);
        // The two lines are printed whatever the settings.
        EXPECT_EQ(console.captured(),
                  missing_lines(0.25, (2.0 * mfreq_.freq2[1] * mfreq_.freq1[1]) / 4.0));
      }
    }
  }
}

TEST_F(SmallPanel, HandCheckedValues) {
  Console console = Console::to_string();
  const MarkerScaling ms =
      prepare_marker_matrix(store_, mfreq_, map_, make_run_plan(Settings{}).markers, console);
  // 0.5 + 2 * 5/6 * 1/6 + 2 * 3/8 * 5/8 = 0.5 + 0.27778 + 0.46875.
  EXPECT_NEAR(ms.sum2pq, 1.2465277777777777, 1e-15);
  EXPECT_EQ(ms.wt, (std::vector<double>{0.5, 1.0, 1.5}));
  EXPECT_EQ(ms.freqa2, (std::vector<double>{0.5, 5.0 / 6.0, 3.0 / 8.0}));
  const std::vector<double> m = m_by_rows(store_, ms);
  EXPECT_NEAR(m[0], -0.6333357767631115, 1e-15);          // animal 1, marker 1
  // Row 1 is animal 2; used column 2 is map marker 4.
  EXPECT_NEAR(m[1 + 4 * 2], -0.9332565252573826, 1e-15);  // animal 2, marker 4 (row factor)
  EXPECT_EQ(m[1 + 4 * 1], 0.0);  // a missing genotype centred by p ends at 0
  // Equals sqrt(sum2pq / (sum2pq - 2pq of marker 2)) = sqrt(1.24653 / 0.96875).
  EXPECT_NEAR(ms.rowfactor[1], 1.134344899602621, 1e-15);
  // q = 1 - 5/6 in double, so the reduction 2pq / 4 ends in ...443.
  EXPECT_EQ(console.captured(),
            " average number of missing genotypes per individuals    0.250000000000000     \n"
            " Average reduction of sum2pq due to missing genotypes   "
            "6.944444444444443E-002\n");

  // Scale method 2 with centring 0.5: animal 3, marker 2 is (2 - 1) / sqrt(2pq L).
  const MarkerScaling ms2 =
      prepare_marker_matrix(store_, mfreq_, map_, make_run_plan(methods(2, 5, 1)).markers, console);
  // Animal 3 has no missing genotype and marker 2 has weight 1, so only 1 / sqrt(0.27778 * 3) is
  // left.
  EXPECT_NEAR(m_by_rows(store_, ms2)[2 + 4 * 1], 1.0954451150103321, 1e-15);
}

TEST_F(SmallPanel, RowFactorIsExactlyOneWithoutMissingGenotypes) {
  for (const std::int32_t scalemethod : {1, 2, 5}) {
    SCOPED_TRACE("scalemethod " + std::to_string(scalemethod));
    Console console = Console::to_string();
    const MarkerScaling ms = prepare_marker_matrix(
        store_, mfreq_, map_, make_run_plan(methods(scalemethod, 1, 1)).markers, console);
    // Row adjustment is on under scale methods 1, 2 and 5 when adjscalemiss is 1, even for rows
    // that need no change.
    EXPECT_TRUE(ms.row_adjusted);
    EXPECT_EQ(ms.rowfactor[0], 1.0);
    EXPECT_EQ(ms.rowfactor[2], 1.0);
    EXPECT_EQ(ms.rowfactor[3], 1.0);
    EXPECT_GT(ms.rowfactor[1], 1.0);
    if (scalemethod != 1) {
      // Animal 2 misses one of three markers: sqrt(3 / 2).
      EXPECT_DOUBLE_EQ(ms.rowfactor[1], std::sqrt(1.5));
    }
  }
  // Adjustment is off with adjscalemiss 0, and also under scale method 3 even with adjscalemiss 1.
  for (const Settings& s : {methods(1, 1, 0), methods(2, 1, 0), methods(3, 1, 1)}) {
    Console console = Console::to_string();
    const MarkerScaling ms =
        prepare_marker_matrix(store_, mfreq_, map_, make_run_plan(s).markers, console);
    EXPECT_FALSE(ms.row_adjusted);
    EXPECT_EQ(ms.rowfactor, std::vector<double>(4, 1.0));
  }
}

// Allele pairs of datatype 1 against a table given by hand (p = 1/4 everywhere, so a missing
// genotype is 0.5, a value no present genotype has). No centring, scale method 3: M = x * 2pq.
TEST(MarkerMatrix, AllelePairValues) {
  // Markers: A (a1 = 1, a2 = 2), B (a1 = a2 = 1), C (a1 = a2 = 2), D (a1 = a2 = 0, all missing).
  const GenotypeStore store = fixtures::allele_store({
      {1, 1, 1, 1, 2, 2, 0, 0},
      {1, 2, 1, 3, 2, 2, 0, 0},
      {2, 1, 1, 0, 2, 2, 0, 0},
      {2, 2, 1, 1, 2, 0, 0, 0},
      {2, 3, 1, 1, 2, 2, 0, 0},
      {3, 3, 1, 1, 2, 2, 0, 0},
      {0, 1, 1, 1, 2, 2, 0, 0},
      {2, 0, 1, 1, 2, 2, 0, 0},
      {0, 0, 1, 1, 2, 2, 0, 0},
  });
  // The table is set by hand, bypassing allele_frequencies, so all four markers are used with p =
  // 1/4, including D, where every genotype is missing.
  AlleleTable t;
  t.allele1 = {1.0, 1.0, 2.0, 0.0};
  t.allele2 = {2.0, 1.0, 2.0, 0.0};
  t.freq1.assign(4, 0.75);
  t.freq2.assign(4, 0.25);
  t.used.assign(4, 1);
  t.nloci = 4;
  Console console = Console::to_string();
  const MarkerScaling ms = prepare_marker_matrix(store, t, fixtures::plain_map(4),
                                                 make_run_plan(methods(3, 0, 1)).markers, console);
  // Missing genotypes take 2p = 0.5, which no present genotype can give.
  const double kM = 0.5;  // missing: 2p
  const std::vector<std::vector<double>> x = {
      {0, 1, 1, 2, 1, 1, kM, kM, kM},  // A: 1/1 1/2 2/1 2/2 2/3 3/3 0/1 2/0 0/0
      {0, 0, kM, 0, 0, 0, 0, 0, 0},    // B: present pairs 0.0, 1/0 missing
      {2, 2, 2, kM, 2, 2, 2, 2, 2},    // C: 2/2 is two copies of allele 2
      {kM, kM, kM, kM, kM, kM, kM, kM, kM},
  };
  const std::vector<double> m = m_by_rows(store, ms);
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t i = 0; i < 9; ++i) {
      // Centring 0 and scale method 3 reduce M to x * 2pq = x * 2 * 0.25 * 0.75.
      EXPECT_EQ(m[i + 9 * j], x[j][i] * 0.375) << "animal " << i + 1 << ", marker " << j + 1;
    }
  }
  // Missing genotypes: 3 on A, 1 on B, 1 on C and 9 on D, 14 among 9 animals. Each removes 0.375
  // of 2pq.
  EXPECT_EQ(console.captured(), missing_lines(14.0 / 9.0, (14.0 * 0.375) / 9.0));
}

// Expected genotypes: markers with p = 0 and p = 1 get the replacement centring frequencies and
// 2pq 0.01 (single precision); the missing 2pq of an animal uses the unreplaced values.
TEST(MarkerMatrix, ExpectedGenotypeReplacements) {
  // Marker 1 has p = 0, marker 2 has p = 1, and marker 3 averages 1.0 over three values, so p =
  // 0.5.
  const GenotypeStore store = fixtures::value_store({
      {0.0, 2.0, 0.5},
      {0.0, 2.0, 1.5},
      {0.0, 2.0, kNa},
      {kNa, 2.0, 1.0},
  });
  const MapTable map = fixtures::plain_map(3);
  // A minimum MAF of 0 keeps both monomorphic markers.
  const AlleleTable t = allele_frequencies(store, map, 0.0);
  ASSERT_EQ(t.nloci, 3);
  Console console = Console::to_string();
  const MarkerScaling ms =
      prepare_marker_matrix(store, t, map, make_run_plan(methods(3, 1, 1)).markers, console);
  // freqtemp holds each marker's 2pq after replacement; freqa2 holds the centring frequencies.
  EXPECT_EQ(ms.freqtemp, (std::vector<double>{0.009999999776482582, 0.009999999776482582, 0.5}));
  EXPECT_EQ(ms.freqa2, (std::vector<double>{0.009999999776482582, 0.9900000095367432, 0.5}));
  // The parentheses follow the summation order, so the exact comparison holds.
  EXPECT_EQ(ms.sum2pq, (0.009999999776482582 + 0.009999999776482582) + 0.5);
  const std::vector<double> m = m_by_rows(store, ms);
  const double c0 = 0.009999999776482582 + 0.009999999776482582;
  const double c1 = 0.9900000095367432 + 0.9900000095367432;
  for (std::size_t i = 0; i < 4; ++i) {
    // Animal 4 is missing at p = 0 and takes 2p = 0, the same value as the others, so all four
    // rows agree.
    EXPECT_EQ(m[i], (0.0 - c0) * 0.009999999776482582);  // missing: 2p = 0 as well
    EXPECT_EQ(m[i + 4], (2.0 - c1) * 0.009999999776482582);
  }
  // Row 2, column 2: a missing genotype at p = 0.5 takes 1.0 and is centred on 1.0.
  EXPECT_EQ(m[8 + 2], 0.0);  // missing at p = 0.5
  // Two missing genotypes among four animals. The reduction uses unreplaced 2pq: 0 for marker 1
  // and 0.5 for marker 3, so 0.5 / 4.
  EXPECT_EQ(console.captured(), missing_lines(0.5, 0.125));

  for (const std::int32_t scalemethod : {1, 2, 5, 3}) {
    for (const std::int32_t freqmethod : {1, 0, 5}) {
      SCOPED_TRACE("scalemethod " + std::to_string(scalemethod) + ", freqmethod " +
                   std::to_string(freqmethod));
      const Settings s = methods(scalemethod, freqmethod, 1);
      const MarkerScaling each =
          prepare_marker_matrix(store, t, map, make_run_plan(s).markers, console);
      const Expected e = expected_m(values_of(store), t, map.wt0, s, true);
      expect_close(m_by_rows(store, each), e.m);
      // Animal 4 misses only the p = 0 marker: nothing to correct.
      EXPECT_EQ(each.rowfactor[3], scalemethod == 1 ? 1.0 : e.rowfactor[3]);
    }
  }
}

// Row 2 of each "holes" store (ID 102) lacks every genotype, so the count-based row factor in
// expected_m would be sqrt(L / 0). Under mono, marker 1 is all 0 and is dropped unless the minimum
// MAF is 0.
TEST(MarkerMatrix, DegenerateData) {
  const GenotypeStore holes = fixtures::code_store({{0, 1, 2}, {kMiss, kMiss, kMiss}, {2, 1, 0}});
  const GenotypeStore mono = fixtures::code_store({{0, 1, 2}, {0, 2, 1}, {0, 1, 1}});
  const GenotypeStore mono3 = fixtures::value_store({{0.0, 1.0}, {0.0, 0.5}});
  const GenotypeStore holes3 = fixtures::value_store({{0.0, 1.0}, {kNa, kNa}, {0.0, 0.5}});
  struct Case {
    const char* what;
    const GenotypeStore* store;
    MapTable map;
    double minmaf;
    Settings settings;
    bool throws;
    const char* names;  // a text the message must hold
  };
  const Case cases[] = {
      {"all missing, scale 1", &holes, fixtures::plain_map(3), kSingle0001, methods(1, 1, 1), true,
       "animal 102"},
      {"all missing, scale 2", &holes, fixtures::plain_map(3), kSingle0001, methods(2, 1, 1), true,
       "animal 102"},
      {"all missing, scale 5", &holes, fixtures::plain_map(3), kSingle0001, methods(5, 1, 1), true,
       "animal 102"},
      {"all missing, no row adjustment", &holes, fixtures::plain_map(3), kSingle0001,
       methods(1, 1, 0), false, ""},
      {"all missing, scale 3", &holes, fixtures::plain_map(3), kSingle0001, methods(3, 1, 1), false,
       ""},
      {"weights of mean 0", &mono, fixtures::plain_map(3, {2.0, 1.0, -1.0}), kSingle0001,
       methods(1, 1, 1), true, "mean 0"},
      {"2pq = 0 under scale 2", &mono, fixtures::plain_map(3), 0.0, methods(2, 1, 1), true, "M1"},
      {"2pq = 0 of expected genotypes", &mono3, fixtures::plain_map(2), 0.0, methods(2, 1, 1),
       false, ""},
      {"no marker left", &mono, fixtures::plain_map(3, {}, {1, 0, 0}), kSingle0001,
       methods(1, 1, 1), true, "no marker"},
      {"a weight of the other sign than the mean", &mono, fixtures::plain_map(3, {2.0, 2.0, -1.0}),
       kSingle0001, methods(1, 1, 1), true, "opposite sign"},
      {"all missing expected genotypes, 2pq replaced", &holes3, fixtures::plain_map(2), 0.0,
       methods(1, 1, 1), true, "animal 102"},
      {"sum of 2pq 0", &mono, fixtures::plain_map(3, {}, {1, 0, 0}), 0.0, methods(1, 1, 1), true,
       "sum of 2pq"},
  };
  // An exception of any type other than Error escapes the loop and fails the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AlleleTable t = allele_frequencies(*c.store, c.map, c.minmaf);
    Console console = Console::to_string();
    if (!c.throws) {
      EXPECT_NO_THROW(
          prepare_marker_matrix(*c.store, t, c.map, make_run_plan(c.settings).markers, console));
      continue;
    }
    try {
      prepare_marker_matrix(*c.store, t, c.map, make_run_plan(c.settings).markers, console);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Degenerate);
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
  }
}

// More animals than one pass of rows and more markers than one block: every block split gives
// the values of the row fill, bit for bit, and both give M of the formula.
TEST(MarkerMatrix, BlocksAndRowsAgree) {
  // 37 animals by 60 markers, seed 7. Weights cycle through 0.5, 0.75, 1.0 and 1.25.
  const GenotypeStore store = fixtures::random_code_store(37, 60, 7);
  std::vector<double> wt0;
  for (int l = 0; l < 60; ++l) wt0.push_back(0.5 + 0.25 * (l % 4));
  const MapTable map = fixtures::plain_map(60, wt0);
  const AlleleTable t = allele_frequencies(store, map, kSingle0001);
  const Settings s = methods(1, 1, 1);
  Console console = Console::to_string();
  const MarkerScaling ms = prepare_marker_matrix(store, t, map, make_run_plan(s).markers, console);
  const std::int32_t nloci = ms.nloci();
  // More than 50 columns, so blocks of 16 and 17 leave a narrower last block.
  ASSERT_GT(nloci, 50);
  const std::vector<double> by_rows = m_by_rows(store, ms);
  expect_close(by_rows, expected_m(values_of(store), t, map.wt0, s, false).m);
  const std::int64_t n = store.nanimals;
  for (const std::int32_t b : {1, 3, 16, 17, nloci}) {
    SCOPED_TRACE("block of " + std::to_string(b));
    std::vector<double> block(static_cast<std::size_t>(n * b));
    for (std::int32_t j0 = 0; j0 < nloci; j0 += b) {
      const std::int32_t width = std::min(b, nloci - j0);
      // The buffer is refilled with -99 before each call, so an entry the fill skips cannot keep a
      // value from the previous block.
      std::fill(block.begin(), block.end(), -99.0);
      fill_m_block(store, ms, j0, width, block.data());
      for (std::int32_t jj = 0; jj < width; ++jj) {
        for (std::int64_t i = 0; i < n; ++i) {
          ASSERT_EQ(block[i + jj * n], by_rows[i + (j0 + jj) * n])
              << "row " << i << ", col " << j0 + jj;
        }
      }
    }
  }
}

// The genotype classes of a stretch of rows and columns, for allele and genotype codes, name the
// value of M that the row fill gives; rows outside the stretch are left alone.
TEST(MarkerMatrix, GenotypeClassesNameTheValuesOfM) {
  const GenotypeStore codes = fixtures::random_code_store(37, 60, 9);
  std::vector<std::vector<int>> pairs(37);
  for (std::int64_t i = 0; i < 37; ++i) {
    for (std::int32_t l = 0; l < 60; ++l) {
      const int c = fixtures::code_at(codes, i, l);
      // Allele 2 is 7; allele 1 alternates between 3 and 4 by marker. Code 0 becomes a/a, 1
      // becomes a/7 and 2 becomes 7/7.
      const int a = 3 + l % 2, b = 7;  // allele 2 is the larger code
      pairs[i].push_back(c == fixtures::kMiss ? 0 : (c == 2 ? b : a));
      // A missing genotype becomes either 0/0 or 0/7, by marker, so half-missing pairs are tested
      // too.
      pairs[i].push_back(c == fixtures::kMiss ? (l % 3 ? b : 0) : (c == 0 ? a : b));
    }
  }
  for (const GenotypeStore& store : {codes, fixtures::allele_store(pairs)}) {
    SCOPED_TRACE("datatype " + std::to_string(store.datatype));
    const MapTable map = fixtures::plain_map(60);
    const AlleleTable t = allele_frequencies(store, map, kSingle0001);
    Console console = Console::to_string();
    const MarkerScaling ms =
        prepare_marker_matrix(store, t, map, make_run_plan(methods(1, 1, 1)).markers, console);
    const std::vector<double> m = m_by_rows(store, ms);
    const std::int64_t n = store.nanimals;
    const std::int32_t j0 = 3, b = 20;
    // Stretches that start and end inside a packed byte, on its edges, and at the last animal
    // (37 is not a multiple of 4).
    for (const auto& [i0, i1] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {5, 30}, {0, 37}, {4, 8}, {1, 3}, {2, 7}, {33, 37}, {36, 37}}) {
      SCOPED_TRACE("rows " + std::to_string(i0) + " .. " + std::to_string(i1));
      // 99 marks entries that the class fill must not touch.
      std::vector<std::uint8_t> cls(static_cast<std::size_t>(n * b), 99);
      fill_class_block(store, ms, j0, b, i0, i1, cls.data());
      for (std::int32_t jj = 0; jj < b; ++jj) {
        const std::int32_t j = j0 + jj;
        for (std::int64_t i = 0; i < n; ++i) {
          const std::uint8_t c = cls[i + jj * n];
          if (i < i0 || i >= i1) {
            ASSERT_EQ(c, 99);
            continue;
          }
          ASSERT_LE(c, kMissingClass);
          // Each column has four centred values, indexed by class. The product is taken in this
          // order and must match the row fill bit for bit.
          ASSERT_EQ((ms.centred[4 * j + c] * ms.rowfactor[i]) * ms.colfactor[j], m[i + j * n])
              << "row " << i << ", col " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gm
