#include "pedigree/inbreeding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "meuwissen_luo.hpp"
#include "pedigree/pedigree.hpp"
#include "pedigree/pedigree_index.hpp"
#include "pedigree/relationship_square.hpp"

namespace gm {
namespace {

// A small pedigree in file order (animal, sire, dam; 0 unknown) and the F of each line's animal as
// the tabular method gives it.
struct KnownCase {
  const char* name;
  std::vector<std::int64_t> animal, sire, dam;
  std::vector<double> f;
};

const KnownCase kKnown[] = {
    // 5 is an offspring of the full sibs 3 and 4.
    {"FullSibMating", {1, 2, 3, 4, 5}, {0, 0, 1, 1, 3}, {0, 0, 2, 2, 4}, {0, 0, 0, 0, 0.25}},
    // 6 is an offspring of the half sibs 4 and 5 (common sire 1).
    {"HalfSibMating",
     {1, 2, 3, 4, 5, 6},
     {0, 0, 0, 1, 1, 4},
     {0, 0, 0, 2, 3, 5},
     {0, 0, 0, 0, 0, 0.125}},
    // 4 of sire 1 and his daughter 3; 5 of 4 and her dam 3 (after an inbred parent).
    {"ParentOffspring", {1, 2, 3, 4, 5}, {0, 0, 1, 1, 4}, {0, 0, 2, 3, 3}, {0, 0, 0, 0.25, 0.375}},
    // Three generations of full-sib matings: 0.25, 0.375.
    {"RepeatedFullSibs",
     {1, 2, 3, 4, 5, 6, 7},
     {0, 0, 1, 1, 3, 3, 5},
     {0, 0, 2, 2, 4, 4, 6},
     {0, 0, 0, 0, 0.25, 0.25, 0.375}},
    // Lines listed before their parents' lines: 9 (of full sibs 7 and 8) comes first.
    {"ListedBeforeParents", {9, 7, 8, 1, 2}, {7, 1, 1, 0, 0}, {8, 2, 2, 0, 0}, {0.25, 0, 0, 0, 0}},
    // Unknown parents: 3 has one (F 0 whatever the other), 4 of 1 and 3 is still inbred through
    // the known sire 1, and 99 is no animal of the file (unknown as well).
    {"UnknownParents", {1, 2, 3, 4, 5}, {0, 0, 1, 1, 99}, {0, 0, 0, 3, 4}, {0, 0, 0, 0.25, 0}},
    // Selfing: 2 of 1 with itself.
    {"Selfing", {1, 2, 3}, {0, 1, 2}, {0, 1, 2}, {0, 0.5, 0.75}},
};

class KnownInbreeding : public ::testing::TestWithParam<KnownCase> {
 protected:
  Pedigree pedigree() const {
    Pedigree ped;
    ped.animal = GetParam().animal;
    ped.sire = GetParam().sire;
    ped.dam = GetParam().dam;
    return ped;
  }
};

// The tabular method (dense A) gives the known values, so they are the right reference.
TEST_P(KnownInbreeding, TabularMethodAgrees) {
  const Matrix a = dense_a(pedigree());
  for (std::size_t i = 0; i < GetParam().f.size(); ++i) {
    EXPECT_EQ(a(i, i) - 1.0, GetParam().f[i]) << "line " << i + 1;
  }
}

// The coefficients, on the pedigree numbered parents first, by each method and for one and several
// threads.
TEST_P(KnownInbreeding, IndirectMethodGivesKnownValues) {
  const PedigreeIndex ix = index_pedigree(pedigree());
  const std::size_t n = ix.order.size();
  std::vector<std::int32_t> place(n), sire(n), dam(n);
  for (std::size_t k = 0; k < n; ++k) place[ix.order[k]] = static_cast<std::int32_t>(k);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t r = ix.order[k];
    sire[k] = ix.sire[r] >= 0 ? place[ix.sire[r]] : -1;
    dam[k] = ix.dam[r] >= 0 ? place[ix.dam[r]] : -1;
  }
  for (const auto method :
       {InbreedingMethod::cheaper, InbreedingMethod::window, InbreedingMethod::by_depth,
        InbreedingMethod::sweeps, InbreedingMethod::walks}) {
    for (const unsigned threads : {1u, 2u, 5u}) {
      const std::vector<double> f = inbreeding_coefficients(sire, dam, threads, nullptr, method);
      for (std::size_t r = 0; r < n; ++r) {
        EXPECT_NEAR(f[place[r]], GetParam().f[r], 1e-15)
            << "line " << r + 1 << ", method " << static_cast<int>(method) << ", " << threads
            << " threads";
      }
    }
  }
}

// A11 through the indirect sweeps, whose D comes from the coefficients: 1 + F on the diagonal.
TEST_P(KnownInbreeding, A11DiagonalIsOnePlusF) {
  const Matrix a11 = a11_indirect(pedigree(), GetParam().animal);
  for (std::size_t i = 0; i < GetParam().f.size(); ++i) {
    EXPECT_NEAR(a11(i, i), 1.0 + GetParam().f[i], 1e-15) << "line " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Pedigrees, KnownInbreeding, ::testing::ValuesIn(kKnown),
                         [](const auto& info) { return std::string(info.param.name); });

// A random pedigree numbered parents first: `generations` generations of `size` animals after
// `size` founders, sires from a small share of the males, dams from the females, some parents from
// two generations back (overlapping generations), some unknown, and now and then a selfing.
struct DeepCase {
  const char* name;
  int generations, size;
  double sire_share, unknown;
};

void random_pedigree(const DeepCase& c, std::vector<std::int32_t>& sire,
                     std::vector<std::int32_t>& dam) {
  std::mt19937_64 rng(c.generations * 1000 + c.size);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int size = c.size;
  sire.assign(size, -1);
  dam.assign(size, -1);
  for (int g = 1; g <= c.generations; ++g) {
    for (int k = 0; k < size; ++k) {
      const int back = g >= 2 && u(rng) < 0.2 ? 2 : 1;
      const int first = (g - back) * size;
      const int sires = std::max(1, static_cast<int>(c.sire_share * size / 2));
      std::int32_t s = first + 2 * static_cast<int>(u(rng) * sires);
      std::int32_t d = first + 1 + 2 * static_cast<int>(u(rng) * (size / 2));
      if (u(rng) < 0.01) d = s;
      if (u(rng) < c.unknown) s = -1;
      if (u(rng) < c.unknown) d = -1;
      sire.push_back(s);
      dam.push_back(d);
    }
  }
}

const DeepCase kDeep[] = {
    {"Deep60Generations", 60, 200, 0.05, 0.02},
    {"Deep25GenerationsWide", 25, 400, 0.25, 0.05},
    {"Chain800Generations", 800, 4, 0.5, 0.0},
};

class DeepInbreeding : public ::testing::TestWithParam<DeepCase> {};

double worst_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST_P(DeepInbreeding, EveryMethodEqualsMeuwissenLuoAndIgnoresThreadCount) {
  std::vector<std::int32_t> sire, dam;
  random_pedigree(GetParam(), sire, dam);
  const std::vector<double> want = testing_ref::meuwissen_luo(sire, dam);
  EXPECT_GT(*std::max_element(want.begin(), want.end()), 0.2);  // inbred enough for D to matter

  // The live animals of these pedigrees fit: the window serves them all.
  InbreedingCounts counts;
  const std::vector<double> f1 = inbreeding_coefficients(sire, dam, 1, &counts);
  ASSERT_EQ(f1.size(), want.size());
  EXPECT_LT(worst_difference(f1, want), 1e-12);
  EXPECT_EQ(counts.windowed, static_cast<std::int64_t>(sire.size()));
  for (const unsigned threads : {2u, 3u}) {
    EXPECT_EQ(inbreeding_coefficients(sire, dam, threads), f1) << threads << " threads";
  }
  // Depth by depth, shallow depths are walked and deep ones swept: both methods take part.
  InbreedingCounts by_depth;
  const std::vector<double> f2 =
      inbreeding_coefficients(sire, dam, 1, &by_depth, InbreedingMethod::by_depth);
  EXPECT_LT(worst_difference(f2, want), 1e-12);
  EXPECT_GT(by_depth.swept, 0);
  EXPECT_GT(by_depth.walked, 0);
  for (const unsigned threads : {2u, 3u}) {
    EXPECT_EQ(inbreeding_coefficients(sire, dam, threads, nullptr, InbreedingMethod::by_depth), f2)
        << threads << " threads";
  }
  // Each of the others on its own, through every depth.
  for (const auto method : {InbreedingMethod::sweeps, InbreedingMethod::walks}) {
    EXPECT_LT(worst_difference(inbreeding_coefficients(sire, dam, 2, nullptr, method), want), 1e-12)
        << "method " << static_cast<int>(method);
  }
}

INSTANTIATE_TEST_SUITE_P(Pedigrees, DeepInbreeding, ::testing::ValuesIn(kDeep),
                         [](const auto& info) { return std::string(info.param.name); });

// The live window, square and triangle, against the tabular method over every animal (the same
// recursion, so the same bits): F of every animal and A among the kept ones, for any number of
// threads. The generations
// are not a multiple of the window's groups of slots, parents come from up to three generations
// back (animals of one chunk are parents of others of it, slots are given back and taken again),
// and kept animals of the first generations hold their slots among those that are reused.
struct WindowCase {
  const char* name;
  int generations, size;
  int keep_every;  // every so many animals kept (0: none)
};

const WindowCase kWindowCases[] = {
    {"Generations37Kept", 30, 37, 11},
    {"Generations100NoneKept", 20, 100, 0},
    {"Generations5Kept", 400, 5, 7},
    {"Generations300Kept", 8, 300, 29},
};

class LiveWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(LiveWindow, EqualsTheTabularMethodWithSlotsReusedForAnyThreads) {
  const WindowCase& c = GetParam();
  std::mt19937_64 rng(static_cast<std::uint64_t>(c.generations * 1000 + c.size));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::int32_t> sire(c.size, -1), dam(c.size, -1);
  for (int g = 1; g <= c.generations; ++g) {
    for (int k = 0; k < c.size; ++k) {
      const int back = std::min(g, 1 + static_cast<int>(u(rng) * 3));
      const int first = (g - back) * c.size;
      std::int32_t s = first + static_cast<int>(u(rng) * std::max(1, c.size / 4));
      std::int32_t d = first + static_cast<int>(u(rng) * c.size);
      if (u(rng) < 0.02) d = s;
      if (u(rng) < 0.05) s = -1;
      if (u(rng) < 0.05) d = -1;
      sire.push_back(s);
      dam.push_back(d);
    }
  }
  const auto n = static_cast<std::int32_t>(sire.size());
  std::vector<char> keep(static_cast<std::size_t>(n), 0);
  for (std::int32_t v = 0; c.keep_every > 0 && v < n; v += c.keep_every) keep[v] = 1;

  // The tabular method over all animals, the later animal of each pair taken apart.
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  auto at = [&](std::int32_t i, std::int32_t j) -> double& {
    return a[static_cast<std::size_t>(i) * n + j];
  };
  std::vector<double> want(static_cast<std::size_t>(n), 0.0);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t s = sire[i], d = dam[i];
    for (std::int32_t j = 0; j < i; ++j) {
      at(i, j) = at(j, i) = 0.5 * ((d >= 0 ? at(d, j) : 0.0) + (s >= 0 ? at(s, j) : 0.0));
    }
    want[i] = s >= 0 && d >= 0 ? 0.5 * at(s, d) : 0.0;
    at(i, i) = 1.0 + want[i];
  }
  EXPECT_GT(*std::max_element(want.begin(), want.end()), 0.2);

  std::vector<std::int32_t> kept;
  std::vector<char> has_row(keep);
  for (std::int32_t v = 0; v < n; ++v) {
    if (keep[v]) kept.push_back(v);
    if (sire[v] >= 0) has_row[sire[v]] = 1;
    if (dam[v] >= 0) has_row[dam[v]] = 1;
  }
  const std::int64_t rows = std::count(has_row.begin(), has_row.end(), 1);
  // The square and the triangle.
  auto check = [&](auto& live, bool half, unsigned threads) {
    const std::string where =
        std::string(half ? "triangle, " : "square, ") + std::to_string(threads) + " threads";
    // Fewer slots than animals with a row: slots are reused.
    EXPECT_LT(live.bytes(), (half ? 4 : 8) * rows * rows) << where;
    EXPECT_EQ(live.run(threads), want) << where;
    for (const std::int32_t x : kept) {
      for (const std::int32_t y : kept) {
        ASSERT_EQ(live.kept(x, y), at(x, y)) << x << ", " << y << ", " << where;
      }
    }
  };
  for (const unsigned threads : {1u, 2u, 3u, 7u}) {
    RelationshipSquare square(sire, dam, keep);
    check(square, false, threads);
    RelationshipWindow half(sire, dam, keep);
    check(half, true, threads);
  }
}

INSTANTIATE_TEST_SUITE_P(Pedigrees, LiveWindow, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gm
