#include "genomic/integer_product.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "../markers/genotype_fixtures.hpp"
#include "genomic/genomic_product.hpp"
#include "linalg/threads.hpp"
#include "markers/allele_table.hpp"

namespace gm {
namespace {

// Expected genotypes holding the genotype codes of a datatype 2 store.
GenotypeStore as_expected_genotypes(const GenotypeStore& s) {
  GenotypeStore e;
  e.datatype = 3;
  e.nanimals = s.nanimals;
  e.nloci0 = s.nloci0;
  e.width = s.nloci0;
  e.idnum = s.idnum;
  for (const std::int8_t code : fixtures::codes_of(s)) {
    e.values.push_back(code == fixtures::kMiss ? fixtures::kNa : code);
  }
  return e;
}

// Datatype 1: each marker has two allele codes out of 1 .. 4 (sometimes a lone code), about one
// genotype in twelve has a 0 allele; datatype 2: codes 0, 1, 2 with one in ten missing; datatype
// 3: the same as hard calls. A few animals miss most of their genotypes.
GenotypeStore random_store(std::int32_t datatype, std::int64_t n, std::int32_t nloci0,
                           std::uint64_t seed) {
  if (datatype >= 2) {
    GenotypeStore s = fixtures::random_code_store(n, nloci0, seed);
    for (std::int64_t i = 0; i < n; i += 37) {
      for (std::int32_t l = 0; l < nloci0; l += 3) s.set_class(i, l, GenotypeStore::kPackedMissing);
    }
    return datatype == 3 ? as_expected_genotypes(s) : s;
  }
  std::mt19937_64 rng(seed);
  std::vector<std::pair<int, int>> alleles(nloci0);
  for (auto& [a, b] : alleles) {
    a = 1 + static_cast<int>(rng() % 4);
    b = 1 + static_cast<int>(rng() % 4);
  }
  std::vector<std::vector<int>> rows(n, std::vector<int>(2 * nloci0));
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int32_t l = 0; l < nloci0; ++l) {
      const auto [a, b] = alleles[l];
      int u = rng() % 2 ? a : b, v = rng() % 3 ? a : b;
      if (rng() % 12 == 0 || (i % 41 == 5 && l % 2 == 0)) (rng() % 2 ? u : v) = 0;
      rows[i][2 * l] = u;
      rows[i][2 * l + 1] = v;
    }
  }
  return fixtures::allele_store(rows);
}

// M's scaling under the default settings, with frequencies from all the store's animals.
MarkerScaling default_scaling(const GenotypeStore& store, const MapTable& map) {
  const AlleleTable t = allele_frequencies(store, map, kSingle0001);
  Console console = Console::to_string();
  return prepare_marker_matrix(store, t, map, make_run_plan(Settings{}).markers, console);
}

struct Case {
  std::int32_t datatype, freqmethod, scalemethod, adjscalemiss;
};

std::string case_name(const testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  return "Datatype" + std::to_string(c.datatype) + "Freqmethod" + std::to_string(c.freqmethod) +
         "Scalemethod" + std::to_string(c.scalemethod) +
         (c.adjscalemiss ? "RowAdjusted" : "NoRowAdjustment");
}

// The allele table as each centring method leaves it: methods 10 and 11 centre on frequencies
// other than the data's own.
AlleleTable frequencies(const Case& c, const GenotypeStore& store, const MapTable& map) {
  AlleleTable t = allele_frequencies(store, map, kSingle0001);
  if (c.freqmethod == 10) {
    std::vector<std::int64_t> rows;
    for (std::int64_t i = 0; i < store.nanimals; i += 3) rows.push_back(i);
    base_population_frequencies(t, store, rows, static_cast<std::int64_t>(rows.size()));
  }
  if (c.freqmethod == 11) {
    UserFreqs user;
    for (std::int32_t l = 0; l < t.nloci0(); l += 2) {
      user.mkbase.push_back(map.mkname[l]);
      user.freqbase.push_back(0.05 + 0.9 * ((l * 7919) % 1000) / 1000.0);
    }
    user_frequencies(t, map, user);
  }
  return t;
}

// Both paths on the same data: every entry within 1e-12 of the larger of |G(i,k)| and
// sqrt(G(i,i) G(k,k)) (entries near 0 are sums of large terms of both signs), and the integer G
// exactly symmetric.
void expect_paths_agree(const Case& c, std::int64_t n, std::int32_t nloci0) {
  const GenotypeStore store = random_store(c.datatype, n, nloci0, 1000 + n + c.freqmethod);
  const MapTable map = fixtures::plain_map(nloci0);
  const AlleleTable t = frequencies(c, store, map);
  const MarkerScaling ms =
      fixtures::scaling_of(store, t, map, c.freqmethod, c.scalemethod, c.adjscalemiss);
  ASSERT_TRUE(integer_product_applies(store, ms));
  ASSERT_EQ(ms.row_adjusted, c.adjscalemiss == 1);

  Matrix reference(n, n, "gmatrix"), g(n, n, "gmatrix");
  double_genomic_product(store, ms, reference);
  integer_genomic_product(store, ms, g);
  double worst = 0.0;
  for (std::int64_t k = 0; k < n; ++k) {
    for (std::int64_t i = 0; i < n; ++i) {
      const double scale =
          std::max(std::abs(reference(i, k)), std::sqrt(reference(i, i) * reference(k, k)));
      worst = std::max(worst, std::abs(g(i, k) - reference(i, k)) / scale);
      ASSERT_EQ(g(i, k), g(k, i)) << "G(" << i << ", " << k << ")";
    }
  }
  EXPECT_LE(worst, 1e-12);
}

class IntegerProduct : public testing::TestWithParam<Case> {};

// Two blocks of markers (the second one short), one panel of rows.
TEST_P(IntegerProduct, AgreesWithTheDoubleProductOverBlocksOfMarkers) {
  expect_paths_agree(GetParam(), 90, integer_block_columns(90) + 333);
}

// Two panels of rows (the second one short), one block of markers.
TEST_P(IntegerProduct, AgreesWithTheDoubleProductOverPanelsOfRows) {
  expect_paths_agree(GetParam(), 600, 400);
}

std::vector<Case> every_case() {
  std::vector<Case> cases;
  for (const std::int32_t datatype : {1, 2, 3}) {
    for (const std::int32_t freqmethod : {0, 1, 5, 10, 11}) {
      for (const std::int32_t scalemethod : {1, 5})
        cases.push_back({datatype, freqmethod, scalemethod, 1});
    }
    cases.push_back({datatype, 1, 1, 0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CentringScaleAndDatatype, IntegerProduct, testing::ValuesIn(every_case()),
                         case_name);

// Each entry of G is summed in the same order whatever the number of threads: the same bits.
TEST(IntegerProductThreads, SameBitsForOneAndSeveralThreads) {
  const std::int64_t n = 700;
  const GenotypeStore store = random_store(1, n, 900, 77);
  const MapTable map = fixtures::plain_map(900);
  const MarkerScaling ms = default_scaling(store, map);
  Matrix one(n, n, "gmatrix"), several(n, n, "gmatrix");
  set_threads(1);
  integer_genomic_product(store, ms, one);
  set_threads(3);
  integer_genomic_product(store, ms, several);
  set_threads(0);
  for (std::int64_t k = 0; k < n; ++k) {
    for (std::int64_t i = 0; i < n; ++i) {
      ASSERT_EQ(std::memcmp(&one(i, k), &several(i, k), sizeof(double)), 0)
          << "G(" << i << ", " << k << ")";
    }
  }
}

// Datatype 2 codes where only every third animal misses genotypes (one in ten of its own), or
// none does: parts whose rows and columns include animals without missing genotypes, and blocks
// without any.
GenotypeStore store_missing_in_some(std::int64_t n, std::int32_t nloci0, bool any_missing) {
  std::mt19937_64 rng(97 + n);
  std::vector<std::vector<int>> rows(n, std::vector<int>(nloci0));
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int32_t l = 0; l < nloci0; ++l) {
      rows[i][l] = any_missing && i % 3 == 0 && rng() % 10 == 0 ? fixtures::kMiss
                                                                : static_cast<int>(rng() % 3);
    }
  }
  return fixtures::code_store(rows);
}

// A part's rows of G (a run split into parts) are the whole product's, bit for bit: every element
// of its span and the whole diagonal, over panels of rows and blocks of markers, with missing
// genotypes, for each span, on one and on three threads. 1,101 animals: the classes are unpacked
// in chunks of 1,024 rows, the last ending inside a packed byte; 7 parts of them start and end
// inside chunks of 128 rows; 300 animals in 2 parts of the lower span take whole rows that start
// inside a chunk of the columns.
TEST(IntegerProductRows, SameBitsAsTheWholeProduct) {
  struct Shape {
    std::string name;
    GenotypeStore store;
    std::int32_t nloci0;
    std::int64_t parts;
    int threads;
  };
  const std::int32_t wide = integer_block_columns(90) + 333;
  std::vector<Shape> shapes;
  shapes.push_back({"allele pairs, two blocks", random_store(1, 90, wide, 31), wide, 3, 0});
  shapes.push_back({"classes, 3 parts", random_store(2, 1101, 300, 31), 300, 3, 0});
  shapes.push_back({"classes, 7 parts, 1 thread", random_store(2, 1101, 300, 31), 300, 7, 1});
  shapes.push_back({"classes, 7 parts, 3 threads", random_store(2, 1101, 300, 31), 300, 7, 3});
  shapes.push_back({"some animals miss none", store_missing_in_some(300, 260, true), 260, 2, 3});
  shapes.push_back({"no missing genotype", store_missing_in_some(300, 260, false), 260, 3, 0});
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const GenotypeStore& store = shape.store;
    const std::int64_t n = store.nanimals;
    const MapTable map = fixtures::plain_map(shape.nloci0);
    const MarkerScaling ms = default_scaling(store, map);
    ASSERT_TRUE(integer_product_applies(store, ms));
    Matrix whole(n, n, "gmatrix");
    integer_genomic_product(store, ms, whole);
    set_threads(shape.threads);
    for (const RowSpan span : {RowSpan::Upper, RowSpan::Lower, RowSpan::Both}) {
      for (std::int64_t index = 1; index <= shape.parts; ++index) {
        const RowRange rows = part_rows(n, shape.parts, index, span);
        const RowRange cols = span_columns(rows, n, span);
        Matrix part(cols.size(), rows.size(), "gmatrix");
        std::vector<double> diag;
        integer_genomic_rows(store, ms, rows, span, part, diag);
        for (std::int64_t i = rows.first; i < rows.end; ++i) {
          const std::int64_t k0 = span == RowSpan::Upper ? i : 0;
          const std::int64_t k1 = span == RowSpan::Lower ? i + 1 : n;
          for (std::int64_t k = std::max(k0, cols.first); k < std::min(k1, cols.end); ++k) {
            ASSERT_EQ(
                std::memcmp(&part(k - cols.first, i - rows.first), &whole(i, k), sizeof(double)), 0)
                << "G(" << i << ", " << k << "), part " << index << " of " << shape.parts;
          }
        }
        for (std::int64_t i = 0; i < n; ++i) {
          ASSERT_EQ(std::memcmp(&diag[i], &whole(i, i), sizeof(double)), 0)
              << "G(" << i << ", " << i << ")";
        }
      }
    }
    set_threads(0);
  }
}

// Many missing genotypes, through chunks of rows, panels and blocks of markers: a marker that all
// animals but two miss, an animal that misses every marker but one, and animal counts that leave a
// short last chunk of rows (n not a multiple of 128) or a short last panel. The whole product is
// the same to the bit on one and on three threads and as the part path forms it (one part of all
// rows, whose sums take their own route through the codes), and within 1e-12 of the double product.
TEST(IntegerProductMissing, SameBitsOnEveryRouteWithManyMissing) {
  struct Shape {
    std::string name;
    std::int64_t n;
    std::int32_t nloci0;
    double missing;
  };
  const std::vector<Shape> shapes = {
      {"one short chunk", 131, 700, 0.15},
      {"two panels", 600, 350, 0.05},
      {"two blocks of markers", 70, integer_block_columns(70) + 40, 0.12},
      {"three blocks of markers, two panels", 530, 2 * integer_block_columns(530) + 77, 0.03},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::int64_t n = shape.n;
    std::mt19937_64 rng(2024 + n);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<int>> rows(n, std::vector<int>(shape.nloci0));
    for (std::int64_t i = 0; i < n; ++i) {
      for (std::int32_t l = 0; l < shape.nloci0; ++l) {
        const double p = 0.05 + 0.9 * ((l * 37) % 100) / 100.0;
        rows[i][l] =
            unit(rng) < shape.missing ? fixtures::kMiss : (unit(rng) < p) + (unit(rng) < p);
        if (l == 3 && i != 0 && i != n - 1) rows[i][l] = fixtures::kMiss;
        if (i == 5 && l != 0) rows[i][l] = fixtures::kMiss;
      }
    }
    const GenotypeStore store = fixtures::code_store(rows);
    const MapTable map = fixtures::plain_map(shape.nloci0);
    const MarkerScaling ms = default_scaling(store, map);
    ASSERT_TRUE(integer_product_applies(store, ms));
    Matrix one(n, n, "gmatrix"), several(n, n, "gmatrix"), reference(n, n, "gmatrix");
    set_threads(1);
    integer_genomic_product(store, ms, one);
    set_threads(3);
    integer_genomic_product(store, ms, several);
    set_threads(0);
    Matrix part(n, n, "gmatrix");
    std::vector<double> diag;
    integer_genomic_rows(store, ms, {0, n}, RowSpan::Both, part, diag);
    double_genomic_product(store, ms, reference);
    for (std::int64_t k = 0; k < n; ++k) {
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&one(i, k), &several(i, k), sizeof(double)), 0)
            << "G(" << i << ", " << k << ") on 1 and 3 threads";
        ASSERT_EQ(std::memcmp(&one(i, k), &part(k, i), sizeof(double)), 0)
            << "G(" << i << ", " << k << ") of the whole product and of the part";
        const double scale =
            std::max(std::abs(reference(i, k)), std::sqrt(reference(i, i) * reference(k, k)));
        ASSERT_LE(std::abs(one(i, k) - reference(i, k)), 1e-12 * scale)
            << "G(" << i << ", " << k << ")";
      }
    }
  }
}

// The global rows of grid row me out of np in a block-cyclic layout of blocks of nb.
std::vector<std::int64_t> cyclic(std::int64_t n, std::int64_t nb, std::int64_t me,
                                 std::int64_t np) {
  std::vector<std::int64_t> v;
  for (std::int64_t i = 0; i < n; ++i) {
    if ((i / nb) % np == me) v.push_back(i);
  }
  return v;
}

// The shares of a distributed G (block-cyclic over a grid of processes) are the whole product's,
// bit for bit, once each element above the diagonal has taken the sum of its mirror element below
// it: over blocks of markers and groups of columns, with missing genotypes, on grids where a
// process holds the mirror of its own elements and where it does not.
TEST(IntegerProductShares, SameBitsAsTheWholeProduct) {
  struct Shape {
    std::int32_t datatype;
    std::int64_t n;
    std::int32_t nloci0;
  };
  struct Grid {
    std::int64_t nprow, npcol, nb;
  };
  for (const Shape& shape : {Shape{1, 90, integer_block_columns(90) + 333}, Shape{2, 1100, 300}}) {
    const std::int64_t n = shape.n;
    const GenotypeStore store = random_store(shape.datatype, n, shape.nloci0, 31);
    const MapTable map = fixtures::plain_map(shape.nloci0);
    const MarkerScaling ms = default_scaling(store, map);
    ASSERT_TRUE(integer_product_applies(store, ms));
    Matrix whole(n, n, "gmatrix");
    integer_genomic_product(store, ms, whole);
    for (const Grid grid :
         {Grid{1, 1, 64}, Grid{1, 2, 13}, Grid{1, 3, 64}, Grid{2, 2, 7}, Grid{2, 3, 16}}) {
      struct Share {
        std::vector<std::int64_t> rows, cols;
        std::vector<double> local;
      };
      std::vector<Share> shares;
      Matrix sums(n, n, "gmatrix");  // every process's sums, each element held by one
      for (std::int64_t pr = 0; pr < grid.nprow; ++pr) {
        for (std::int64_t pc = 0; pc < grid.npcol; ++pc) {
          Share s{cyclic(n, grid.nb, pr, grid.nprow), cyclic(n, grid.nb, pc, grid.npcol), {}};
          const auto m = static_cast<std::int64_t>(s.rows.size());
          s.local.assign(s.rows.size() * s.cols.size(), 0.0);
          integer_product_sums(store, ms, {s.rows, s.cols, s.local.data(), m});
          for (std::size_t b = 0; b < s.cols.size(); ++b) {
            for (std::size_t a = 0; a < s.rows.size(); ++a) {
              sums(s.rows[a], s.cols[b]) = s.local[a + b * m];
            }
          }
          shares.push_back(std::move(s));
        }
      }
      for (std::int64_t k = 0; k < n; ++k) {
        for (std::int64_t i = 0; i < k; ++i) sums(i, k) = sums(i, k) + sums(k, i);
      }
      for (Share& s : shares) {
        const auto m = static_cast<std::int64_t>(s.rows.size());
        for (std::size_t b = 0; b < s.cols.size(); ++b) {
          for (std::size_t a = 0; a < s.rows.size(); ++a) {
            s.local[a + b * m] = sums(s.rows[a], s.cols[b]);
          }
        }
        integer_product_scale(ms, {s.rows, s.cols, s.local.data(), m});
        for (std::size_t b = 0; b < s.cols.size(); ++b) {
          for (std::size_t a = 0; a < s.rows.size() && s.rows[a] <= s.cols[b]; ++a) {
            ASSERT_EQ(
                std::memcmp(&s.local[a + b * m], &whole(s.rows[a], s.cols[b]), sizeof(double)), 0)
                << "G(" << s.rows[a] << ", " << s.cols[b] << "), n " << n << ", grid " << grid.nprow
                << " x " << grid.npcol << ", blocks of " << grid.nb;
          }
        }
      }
    }
  }
}

// The integer product serves genotype classes (expected genotypes too when all are hard calls)
// with one column factor and not too many missing; everything else stays on the double product.
TEST(IntegerProductApplies, OnlyGenotypeClassesWithOneColumnFactor) {
  struct Config {
    std::string name;
    std::int32_t datatype, scalemethod;
    bool equal_weights, applies;
    void (*edit)(GenotypeStore&) = nullptr;
  };
  const std::vector<Config> configs = {
      {"allele codes, scale 1", 1, 1, true, true},
      {"genotype codes, scale 5", 2, 5, true, true},
      {"genotype codes, scale 2 (per-marker 2pq)", 2, 2, true, false},
      {"genotype codes, scale 3", 2, 3, true, false},
      {"genotype codes, unequal weights", 2, 1, false, false},
      {"expected genotypes, hard calls", 3, 1, true, true},
      {"expected genotypes, one dosage", 3, 1, true, false,
       [](GenotypeStore& s) { s.values[7 * 30 + 4] = 1.25; }},
      {"genotype codes, a third missing", 2, 1, true, false,
       [](GenotypeStore& s) {
         for (std::int64_t k = 0; k < s.nanimals * s.nloci0; k += 4) {
           s.set_class(k / s.nloci0, static_cast<std::int32_t>(k % s.nloci0),
                       GenotypeStore::kPackedMissing);
         }
       }},
  };
  for (const Config& c : configs) {
    SCOPED_TRACE(c.name);
    GenotypeStore store = random_store(c.datatype, 12, 30, 5);
    if (c.edit) c.edit(store);
    std::vector<double> wt0(30, 2.0);
    if (!c.equal_weights) wt0[7] = 3.0;
    const MapTable map = fixtures::plain_map(30, wt0);
    const AlleleTable t = allele_frequencies(store, map, kSingle0001);
    Settings s;
    s.scalemethod = c.scalemethod;
    Console console = Console::to_string();
    const MarkerScaling ms =
        prepare_marker_matrix(store, t, map, make_run_plan(s).markers, console);
    EXPECT_EQ(integer_product_applies(store, ms), c.applies);
  }
}

}  // namespace
}  // namespace gm
