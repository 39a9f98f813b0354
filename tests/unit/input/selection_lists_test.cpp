#include "input/selection_lists.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input_fixture.hpp"

namespace gm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Four lines of a .fam: A1 stands in two families; the last animal has use code 0 already.
AnimalIds fam_animals() {
  AnimalIds a;
  a.idori = {"A1", "A1", "A2", "A3"};
  a.family = {"F1", "F2", "F1", "F1"};
  a.idnew = {1, 2, 3, 4};
  a.idcode = {1, 1, 1, 0};
  decide_used_animals(a);
  return a;
}

TEST(AnimalList, FamilyAndIdMatchOneLineAnIdAloneEveryFamily) {
  test::TempDir dir;
  const std::string path = dir.write("keep.txt", "F2 A1 extra\n\nA2\nF3 A2\nF1 A9\n");
  const std::vector<ListedAnimal> list = read_animal_list(path, true);
  ASSERT_EQ(list.size(), 4u);
  AnimalIds a = fam_animals();
  const ListEffect e = apply_animal_list(list, ListUse::Keep, a);
  // F1 A1 is not listed; F3 A2 and F1 A9 match no line (A2 is in family F1).
  EXPECT_EQ(e.removed, 1);
  EXPECT_EQ(e.unmatched, 2);
  EXPECT_THAT(a.idcode, ElementsAre(0, 1, 1, 0));
  EXPECT_THAT(a.idused, ElementsAre(2, 3));

  AnimalIds b = fam_animals();
  const ListEffect r = apply_animal_list(read_animal_list(path, true), ListUse::Remove, b);
  EXPECT_EQ(r.removed, 2);
  EXPECT_THAT(b.idused, ElementsAre(1));
}

TEST(AnimalList, WithoutFamiliesTheFirstItemIsTheId) {
  test::TempDir dir;
  const std::string path = dir.write("rm.txt", "A1 101 1\nA3\n");
  const std::vector<ListedAnimal> list = read_animal_list(path, false);
  AnimalIds a;
  a.idori = {"A1", "A2", "A3"};
  a.idnew = {101, 102, 103};
  a.idcode = {1, 2, 0};
  decide_used_animals(a);
  const ListEffect e = apply_animal_list(list, ListUse::Remove, a);
  // A3 is listed and unused: neither left out by the list nor unmatched.
  EXPECT_EQ(e.removed, 1);
  EXPECT_EQ(e.unmatched, 0);
  EXPECT_THAT(a.idused, ElementsAre(102));
}

TEST(MarkerList, LeavesOutByMapCodeAndCountsNamesMatchingNoMarker) {
  test::TempDir dir;
  const std::string path = dir.write("extract.txt", "SNP1 1 1.0\nSNP3\nSNP9\nSNP3\n");
  EXPECT_THAT(read_marker_list(path), ElementsAre("SNP1", "SNP3", "SNP9", "SNP3"));
  const MapTable map{{"SNP1", "SNP2", "SNP3", "SNP4"}, {1, 1, 2, 0}, {1.0, 1.0, 1.0, 1.0}, {}};
  MapTable kept = map;
  const ListEffect k = apply_marker_list(read_marker_list(path), ListUse::Keep, kept);
  EXPECT_EQ(k.removed, 1);  // SNP2; SNP4 has map code 0 already
  EXPECT_EQ(k.unmatched, 1);
  EXPECT_THAT(kept.mapcode, ElementsAre(1, 0, 2, 0));
  MapTable excluded = map;
  const ListEffect x = apply_marker_list(read_marker_list(path), ListUse::Remove, excluded);
  EXPECT_EQ(x.removed, 2);
  EXPECT_THAT(excluded.mapcode, ElementsAre(0, 1, 0, 0));
}

TEST(SelectionLists, ALineWithoutANameIsMalformed) {
  test::TempDir dir;
  const std::string path = dir.write("ex.txt", "SNP1\n,SNP2\n");
  const std::string msg = test::error_of([&] { read_marker_list(path); }, ErrorKind::Malformed);
  EXPECT_THAT(msg, HasSubstr("line 2 of " + path + ": the line does not begin with a marker name"));
}

}  // namespace
}  // namespace gm
