#include "pedigree/pedigree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../scratch_dir.hpp"
#include "shuffled_pedigree.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

// Pedigree files of a test, in a folder removed when the test binary ends.
std::string write_temp(const std::string& name, const std::string& text) {
  static const testing_support::ScratchDir dir("gm_pedigree");
  return dir.write(name, text);
}

void expect_matrix(const Matrix& a, const std::vector<std::vector<double>>& want,
                   double tol = 0.0) {
  ASSERT_EQ(a.rows(), static_cast<std::int64_t>(want.size()));
  ASSERT_EQ(a.cols(), static_cast<std::int64_t>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (std::size_t j = 0; j < want.size(); ++j) {
      EXPECT_NEAR(a(i, j), want[i][j], tol) << "at (" << i << ", " << j << ")";
    }
  }
}

// Founders 1, 2, 3; full sibs 4 and 5 of 1 x 2; 6 their offspring; 7 of 3 and an unknown dam. The
// lines mix the separators and forms that free-format reading takes.
const char* const kFamily =
    "1 0 0\n"
    "2,0,0\n"
    "\n"
    "  3\t0 ,  0   more items are ignored\n"
    "4 1 2\r\n"
    "   \n"
    "5 +1 2/ after a slash\n"
    "6 4 5\n"
    "7 3 2*0\n";

const std::vector<std::vector<double>> kFamilyA = {
    {1.0, 0.0, 0.0, 0.5, 0.5, 0.5, 0.0},  {0.0, 1.0, 0.0, 0.5, 0.5, 0.5, 0.0},
    {0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.5},  {0.5, 0.5, 0.0, 1.0, 0.5, 0.75, 0.0},
    {0.5, 0.5, 0.0, 0.5, 1.0, 0.75, 0.0}, {0.5, 0.5, 0.0, 0.75, 0.75, 1.25, 0.0},
    {0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 1.0},
};

TEST(Pedigree, ReadsFamilyAndBuildsA) {
  const Pedigree ped = read_pedigree(write_temp("family.ped", kFamily));
  EXPECT_EQ(ped.animal, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ped.sire, (std::vector<std::int64_t>{0, 0, 0, 1, 1, 4, 3}));
  EXPECT_EQ(ped.dam, (std::vector<std::int64_t>{0, 0, 0, 2, 2, 5, 0}));

  expect_matrix(dense_a(ped), kFamilyA);
  const std::vector<std::int64_t> all = {1, 2, 3, 4, 5, 6, 7};
  expect_matrix(a11_from_dense(dense_a(ped), ped, all), kFamilyA);
  expect_matrix(a11_indirect(ped, all), kFamilyA, 1e-15);
}

// Parents listed after their offspring, an unknown parent ID (99) and an animal listed twice: the
// first line of 4 is its row in look-ups; its second line is a row of A of its own.
TEST(Pedigree, OrderUnknownParentsAndDuplicates) {
  Pedigree ped;
  ped.animal = {6, 4, 5, 1, 2, 8, 4};
  ped.sire = {4, 1, 1, 0, 0, 99, 0};
  ped.dam = {5, 2, 2, 0, 0, 0, 0};
  const Matrix a = dense_a(ped);
  EXPECT_EQ(a(0, 0), 1.25);  // 6, offspring of full sibs listed after it
  EXPECT_EQ(a(1, 3), 0.5);   // 4 and its sire 1, listed after it
  EXPECT_EQ(a(0, 3), 0.5);
  EXPECT_EQ(a(5, 5), 1.0);  // 8: sire 99 is no animal of the file
  EXPECT_EQ(a(5, 3), 0.0);
  EXPECT_EQ(a(6, 6), 1.0);  // second line of 4: a founder, unrelated to the first
  EXPECT_EQ(a(6, 1), 0.0);

  // Used animals: 4 twice, 42 (not in the pedigree) twice, 1 and 6.
  const std::vector<std::int64_t> idused = {4, 42, 1, 4, 42, 6};
  const std::vector<std::vector<double>> want = {
      {1.0, 0.0, 0.5, 1.0, 0.0, 0.75}, {0.0, 1.0, 0.0, 0.0, 1.0, 0.0},
      {0.5, 0.0, 1.0, 0.5, 0.0, 0.5},  {1.0, 0.0, 0.5, 1.0, 0.0, 0.75},
      {0.0, 1.0, 0.0, 0.0, 1.0, 0.0},  {0.75, 0.0, 0.5, 0.75, 0.0, 1.25},
  };
  expect_matrix(a11_from_dense(a, ped, idused), want);
  expect_matrix(a11_indirect(ped, idused), want, 1e-15);
  EXPECT_EQ(count_missing_from_pedigree(ped, idused), 2);
}

void expect_malformed(const std::string& text, const std::vector<std::string>& parts) {
  const std::string path = write_temp("bad.ped", text);
  try {
    read_pedigree(path);
    ADD_FAILURE() << "accepted:\n" << text;
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Malformed);
    const std::string msg = e.what();
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
    for (const std::string& part : parts) EXPECT_NE(msg.find(part), std::string::npos) << msg;
  }
}

TEST(Pedigree, RejectsBadLines) {
  const std::string good = "1 0 0\n\n2 0 0\n";  // the bad line below is line 4
  struct Case {
    const char* line;
    const char* item;
  } cases[] = {
      {"3 1", "2 integers found"},  {"3 1 x", "'x'"},
      {"3 1 2.5", "'2.5'"},         {"a 1 2", "'a'"},
      {",1,2", "0 integers found"}, {"3 / 1 2", "1 integers found"},
      {"0 1 2", "animal ID 0"},
  };
  for (const Case& c : cases) expect_malformed(good + c.line + "\n5 1 2\n", {"line 4 of", c.item});
}

TEST(Pedigree, RejectsLoops) {
  // 3 -> 4 -> 5 -> 3 through sires and dams; 6 descends from the loop.
  expect_malformed("1 0 0\n3 1 5\n4 3 0\n5 0 4\n6 5 1\n", {"is its own ancestor"});
  const std::string path = write_temp("loop.ped", "1 0 0\n3 1 5\n4 3 0\n5 0 4\n6 5 1\n");
  try {
    read_pedigree(path);
  } catch (const Error& e) {
    const std::string msg = e.what();
    const bool names_loop_animal = msg.find("line 2 of " + path + ": animal 3 ") == 0 ||
                                   msg.find("line 3 of " + path + ": animal 4 ") == 0 ||
                                   msg.find("line 4 of " + path + ": animal 5 ") == 0;
    EXPECT_TRUE(names_loop_animal) << msg;
  }
  expect_malformed("1 0 0\n\n2 2 1\n", {"line 3 of", "animal 2 is its own ancestor"});
}

// An animal listed twice: with other parents A is not defined (an error naming both lines); the
// same line twice is noted and passed over.
TEST(Pedigree, RepeatedAnimal) {
  const std::string path = write_temp("repeat.ped", "1 0 0\n2 0 0\n3 1 2\n\n3 1 0\n");
  try {
    read_pedigree(path);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "line 5 of " + path +
                                         ": animal 3 has sire 1 and dam 0, but line 3 gives it "
                                         "sire 1 and dam 2; list each animal once");
  }
  const std::string same = write_temp("same.ped", "1 0 0\n2 0 0\n3 1 2\n3 1 2\n");
  const Pedigree ped = read_pedigree(same);
  EXPECT_EQ(ped.npdg(), 4);
  ASSERT_EQ(ped.warnings.size(), 1u);
  EXPECT_EQ(ped.warnings[0], "line 4 of " + same +
                                 ": animal 3 repeats line 3; the repeat is "
                                 "passed over");
}

// A spreadsheet's comma-separated pedigree: an empty field is an unknown parent; a header line is
// passed over when the file is said to have one, and named in the error when not; a sire that is
// also the dam is noted, naming the lines (two unknown parents are not one animal).
TEST(Pedigree, CommaSeparatedHeaderAndSelfing) {
  const std::string text = "1,,\n2,0,\n3,1,2\n4 3 3\n5,1,1\n6,9,9\n";
  const std::string path = write_temp("sheet.ped", "animal,sire,dam\n" + text);
  const Pedigree ped = read_pedigree(path, nullptr, true);
  EXPECT_EQ(ped.sire, (std::vector<std::int64_t>{0, 0, 1, 3, 1, 9}));
  EXPECT_EQ(ped.dam, (std::vector<std::int64_t>{0, 0, 2, 3, 1, 9}));
  ASSERT_EQ(ped.warnings.size(), 1u);
  EXPECT_EQ(ped.warnings[0], path +
                                 ": 2 animals have one animal as both sire and dam, on lines 5 "
                                 "('3'), 6 ('1'): each is taken as the offspring of "
                                 "self-fertilisation, with an inbreeding of 0.5 or more; right "
                                 "for selfed plants, a recording error in animals");
  expect_malformed("animal,sire,dam\n" + text,
                   {"line 1 of", "'animal' is not an integer", "set \"$PEDIGREE_HEADER\" 1"});
  EXPECT_TRUE(read_pedigree(write_temp("plain.ped", text)).warnings.size() == 1u);
}

TEST(Pedigree, MissingFileIsIoError) {
  try {
    read_pedigree(write_temp("present.ped", "") + ".absent");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Io);
  }
}

// A random pedigree over several generations with a small pool of sires (so that animals are
// inbred), unknown parents, parent IDs that are no animal, one selfing, lines shuffled so that many
// parents follow their offspring, and one animal listed twice.
Pedigree generated_pedigree(std::mt19937_64& rng) {
  Pedigree ped;
  const int generations = 7, size = 500;
  std::int64_t next_id = 1000;
  std::vector<std::int64_t> previous;
  for (int g = 0; g < generations; ++g) {
    std::vector<std::int64_t> current;
    std::uniform_int_distribution<std::size_t> pick(0, previous.empty() ? 0 : previous.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int k = 0; k < size; ++k) {
      const std::int64_t id = next_id++;
      std::int64_t s = 0, d = 0;
      if (!previous.empty()) {
        s = previous[pick(rng) % 20];  // few sires
        d = previous[pick(rng)];
        if (percent(rng) < 10) s = 0;
        if (percent(rng) < 10) d = 0;
        if (percent(rng) < 3) d = 7;  // no animal of the file
      }
      ped.animal.push_back(id);
      ped.sire.push_back(s);
      ped.dam.push_back(d);
      current.push_back(id);
    }
    previous = current;
  }
  ped.sire[size * 3 + 5] = ped.dam[size * 3 + 5] = ped.animal[size * 2 + 9];  // selfing
  Pedigree shuffled = shuffled_pedigree(ped, rng);
  shuffled.animal.push_back(shuffled.animal[100]);  // listed twice, other parents
  shuffled.sire.push_back(0);
  shuffled.dam.push_back(shuffled.animal[200]);
  return shuffled;
}

TEST(A11, DenseAndIndirectAgree) {
  std::mt19937_64 rng(12345);
  const Pedigree ped = generated_pedigree(rng);
  // Used animals: mostly of the last generations, some of the first, five not in the pedigree,
  // one ID twice.
  std::vector<std::int64_t> idused;
  std::uniform_int_distribution<std::int64_t> young(3500, 3999), any(1000, 3999);
  for (int k = 0; k < 300; ++k) idused.push_back(k % 4 == 0 ? any(rng) : young(rng));
  for (int k = 0; k < 5; ++k) idused.insert(idused.begin() + 40 * k, 900000 + k);
  idused.push_back(idused[17]);
  ASSERT_EQ(count_missing_from_pedigree(ped, idused), 5);

  const Matrix dense = a11_from_dense(dense_a(ped), ped, idused);
  // The live window, and the sweeps (no room for the window).
  for (const std::int64_t window_bytes : {kWindowBudget, std::int64_t{0}}) {
    const Matrix indirect = a11_indirect(ped, idused, window_bytes);
    ASSERT_EQ(indirect.rows(), dense.rows());
    double worst = 0.0, max_diag = 0.0;
    for (std::int64_t j = 0; j < dense.cols(); ++j) {
      for (std::int64_t i = 0; i < dense.rows(); ++i) {
        worst = std::max(worst, std::abs(dense(i, j) - indirect(i, j)));
      }
      max_diag = std::max(max_diag, dense(j, j));
    }
    EXPECT_LT(worst, 1e-12) << "window bytes " << window_bytes;
    EXPECT_GT(max_diag, 1.1);  // the pedigree is inbred, so D is put to the test
  }
}

// A process of the distributed run makes only the columns it holds: any subset, in any order,
// gives the columns of the whole A11, also for animals outside the pedigree and repeated IDs.
TEST(A11, ColumnsOfASubsetAreThoseOfTheWhole) {
  std::mt19937_64 rng(777);
  const Pedigree ped = generated_pedigree(rng);
  std::vector<std::int64_t> idused;
  std::uniform_int_distribution<std::int64_t> any(1000, 3999);
  for (int k = 0; k < 120; ++k) idused.push_back(any(rng));
  idused.insert(idused.begin() + 7, 900001);
  idused.insert(idused.begin() + 50, 900001);
  idused.push_back(idused[3]);
  const auto n = static_cast<std::int64_t>(idused.size());
  const Matrix whole = a11_indirect(ped, idused);
  std::vector<std::int64_t> cols;
  for (std::int64_t k = n - 1; k >= 0; k -= 3) cols.push_back(k);
  cols.push_back(7);  // the stride takes 50, the other row of the animal outside
  for (const std::int64_t window_bytes : {kWindowBudget, std::int64_t{0}}) {
    std::vector<int> seen(static_cast<std::size_t>(n), 0);
    a11_columns(
        ped, idused, cols,
        [&](std::int64_t k, const double* col) {
          ++seen[static_cast<std::size_t>(k)];
          for (std::int64_t i = 0; i < n; ++i)
            ASSERT_NEAR(col[i], whole(i, k), 1e-14) << i << "," << k;
        },
        window_bytes);
    for (const std::int64_t k : cols) EXPECT_EQ(seen[static_cast<std::size_t>(k)], 1) << k;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(cols.size()));
  }
}

}  // namespace
}  // namespace gm
