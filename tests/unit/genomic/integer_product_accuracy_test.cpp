// The integer product of G against G summed in extended precision from the same M: no larger
// error than the double product, and no bias (the mean error over all entries near zero).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../markers/genotype_fixtures.hpp"
#include "genomic/genomic_product.hpp"
#include "genomic/integer_product.hpp"
#include "markers/allele_table.hpp"

namespace gm {
namespace {

struct AccuracyCase {
  std::int32_t datatype, freqmethod, scalemethod, adjscalemiss;
  double missing;  // share of missing genotypes
};

std::string accuracy_case_name(const testing::TestParamInfo<AccuracyCase>& info) {
  const AccuracyCase& c = info.param;
  return "Datatype" + std::to_string(c.datatype) + "Freqmethod" + std::to_string(c.freqmethod) +
         "Scalemethod" + std::to_string(c.scalemethod) + "Adjscalemiss" +
         std::to_string(c.adjscalemiss) + (c.missing > 0.0 ? "Missing" : "Complete");
}

// Markers with allele frequencies spread over 0.02 .. 0.98 (so 2p and the centring have all their
// bits), genotypes drawn from them, and the given share missing, as genotype codes (datatype 2),
// hard calls (datatype 3) or allele codes (datatype 1).
GenotypeStore random_store(const AccuracyCase& c, std::int64_t n, std::int32_t nloci0) {
  std::mt19937_64 rng(4242 + 97 * static_cast<std::uint64_t>(c.freqmethod) + c.datatype);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> p(nloci0);
  for (double& v : p) v = 0.02 + 0.96 * unit(rng);
  std::vector<std::vector<int>> codes(n, std::vector<int>(nloci0));
  for (auto& row : codes) {
    for (std::int32_t l = 0; l < nloci0; ++l) {
      row[l] = (unit(rng) < p[l]) + (unit(rng) < p[l]);
      if (unit(rng) < c.missing) row[l] = fixtures::kMiss;
    }
  }
  if (c.datatype == 2) return fixtures::code_store(codes);
  if (c.datatype == 3) {
    std::vector<std::vector<double>> values(n, std::vector<double>(nloci0));
    for (std::int64_t i = 0; i < n; ++i) {
      for (std::int32_t l = 0; l < nloci0; ++l) {
        values[i][l] = codes[i][l] == fixtures::kMiss ? fixtures::kNa : codes[i][l];
      }
    }
    return fixtures::value_store(values);
  }
  // Allele codes 1 (allele 1) and 3 (allele 2), 0 0 for a missing genotype.
  std::vector<std::vector<int>> alleles(n, std::vector<int>(2 * nloci0));
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int32_t l = 0; l < nloci0; ++l) {
      const int x = codes[i][l];
      alleles[i][2 * l] = x == fixtures::kMiss ? 0 : (x >= 1 ? 3 : 1);
      alleles[i][2 * l + 1] = x == fixtures::kMiss ? 0 : (x == 2 ? 3 : 1);
    }
  }
  return fixtures::allele_store(alleles);
}

// The allele table as each centring method leaves it: methods 10 and 11 centre on frequencies
// other than those of all the data's animals.
AlleleTable accuracy_frequencies(const AccuracyCase& c, const GenotypeStore& store,
                                 const MapTable& map) {
  AlleleTable t = allele_frequencies(store, map, kSingle0001);
  if (c.freqmethod == 10) {
    std::vector<std::int64_t> rows;
    for (std::int64_t i = 0; i < store.nanimals; i += 3) rows.push_back(i);
    base_population_frequencies(t, store, rows, static_cast<std::int64_t>(rows.size()));
  }
  if (c.freqmethod == 11) {
    UserFreqs user;
    for (std::int32_t l = 0; l < t.nloci0(); ++l) {
      user.mkbase.push_back(map.mkname[l]);
      user.freqbase.push_back(0.03 + 0.94 * ((l * 7919) % 1000) / 1000.0);
    }
    user_frequencies(t, map, user);
  }
  return t;
}

// M M' from M(i,j) = (x(i,j) - 2c(j)) r(i) sqrt(w(j)) s(j) (x = 2p for a missing genotype), every
// operation in long double: the factors are the program's doubles, the arithmetic is exact to
// about 1e-19 of the entries. Upper triangle, column-major.
std::vector<long double> extended_product(const GenotypeStore& store, const MarkerScaling& ms) {
  const std::int64_t n = store.nanimals;
  const std::int32_t nloci = ms.nloci();
  std::vector<std::uint8_t> classes(static_cast<std::size_t>(n * nloci));
  fill_class_block(store, ms, 0, nloci, 0, n, classes.data());
  std::vector<long double> m(static_cast<std::size_t>(n * nloci));  // row-major here
  for (std::int32_t j = 0; j < nloci; ++j) {
    const long double cc = static_cast<long double>(ms.freqa2[j]) * 2;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::uint8_t x = classes[i + j * n];
      const long double xv = x == kMissingClass ? static_cast<long double>(ms.missing_value[j]) : x;
      m[i * nloci + j] = (xv - cc) * static_cast<long double>(ms.rowfactor[i]) *
                         static_cast<long double>(ms.colfactor[j]);
    }
  }
  std::vector<long double> g(static_cast<std::size_t>(n * n), 0.0L);
  for (std::int64_t k = 0; k < n; ++k) {
    const long double* mk = m.data() + k * nloci;
    for (std::int64_t i = 0; i <= k; ++i) {
      const long double* mi = m.data() + i * nloci;
      // Two accumulators, each with the compensation of its roundings (Neumaier).
      long double s0 = 0, s1 = 0, c0 = 0, c1 = 0;
      auto add = [](long double& sum, long double& comp, long double v) {
        const long double t = sum + v;
        comp += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
        sum = t;
      };
      std::int32_t j = 0;
      for (; j + 2 <= nloci; j += 2) {
        add(s0, c0, mi[j] * mk[j]);
        add(s1, c1, mi[j + 1] * mk[j + 1]);
      }
      for (; j < nloci; ++j) add(s0, c0, mi[j] * mk[j]);
      g[i + k * n] = (s0 + s1) + (c0 + c1);
    }
  }
  return g;
}

struct Errors {
  double max = 0.0, mean = 0.0;
};

// The largest and the mean signed error of g's upper triangle against the reference.
Errors errors(const Matrix& g, const std::vector<long double>& reference) {
  const std::int64_t n = g.rows();
  Errors e;
  long double sum = 0.0L;
  for (std::int64_t k = 0; k < n; ++k) {
    for (std::int64_t i = 0; i <= k; ++i) {
      const long double d = static_cast<long double>(g(i, k)) - reference[i + k * n];
      e.max = std::max(e.max, static_cast<double>(std::fabs(d)));
      sum += d;
    }
  }
  e.mean = static_cast<double>(sum / static_cast<long double>(n * (n + 1) / 2));
  return e;
}

class IntegerProductAccuracy : public testing::TestWithParam<AccuracyCase> {};

// The errors of both products on n animals x nloci0 markers of case c.
void expect_no_less_exact(const AccuracyCase& c, std::int64_t n, std::int32_t nloci0) {
  const GenotypeStore store = random_store(c, n, nloci0);
  const MapTable map = fixtures::plain_map(nloci0);
  const AlleleTable t = accuracy_frequencies(c, store, map);
  const MarkerScaling ms =
      fixtures::scaling_of(store, t, map, c.freqmethod, c.scalemethod, c.adjscalemiss);
  ASSERT_TRUE(integer_product_applies(store, ms));

  const std::vector<long double> reference = extended_product(store, ms);
  Matrix by_double(n, n, "gmatrix"), by_integer(n, n, "gmatrix");
  double_genomic_product(store, ms, by_double);
  integer_genomic_product(store, ms, by_integer);
  const Errors d = errors(by_double, reference), i = errors(by_integer, reference);
  if (std::getenv("GM_PRINT_ACCURACY") != nullptr) {
    std::cout << accuracy_case_name({c, 0}) << " double max " << d.max << " mean " << d.mean
              << " integer max " << i.max << " mean " << i.mean << "\n";
  }
  EXPECT_LE(i.max, d.max) << "double product: largest error " << d.max << ", mean " << d.mean;
  EXPECT_LT(std::abs(i.mean), 1e-17) << "largest error " << i.max;
}

TEST_P(IntegerProductAccuracy, NoLessExactThanTheDoubleProductAndUnbiased) {
  expect_no_less_exact(GetParam(), 120, 1000);
}

// Many missing genotypes over several chunks of rows (the missing terms of a column are formed a
// chunk of rows at a time), the last one short.
TEST(IntegerProductAccuracyManyMissing, NoLessExactOverChunksOfRows) {
  for (const std::int32_t scalemethod : {1, 5}) {
    expect_no_less_exact({2, 1, scalemethod, 1, 0.15}, 300, 600);
  }
}

// Every centring (0: none, 1: the data's frequencies, 5: 1, 10: a base population's, 11: a file's)
// under both scale methods the integer product serves, with and without the row adjustment, with
// and without missing genotypes, for genotype codes; allele codes and hard-call expected genotypes.
std::vector<AccuracyCase> every_accuracy_case() {
  std::vector<AccuracyCase> cases;
  for (const double missing : {0.0, 0.03}) {
    for (const std::int32_t freqmethod : {0, 1, 5, 10, 11}) {
      cases.push_back({2, freqmethod, 1, 1, missing});
      cases.push_back({2, freqmethod, 5, 0, missing});
    }
    cases.push_back({2, 1, 1, 0, missing});
    cases.push_back({2, 1, 5, 1, missing});
    for (const std::int32_t datatype : {1, 3}) cases.push_back({datatype, 1, 1, 1, missing});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CentringScaleMissingAndDatatype, IntegerProductAccuracy,
                         testing::ValuesIn(every_accuracy_case()), accuracy_case_name);

}  // namespace
}  // namespace gm
