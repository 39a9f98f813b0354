/*
 * Tests for identify_animals, which reads an ID file of original ID, new integer ID and use code
 * per line and matches it against the ID that begins each marker-file line, giving an AnimalIds in
 * marker-file order. The fixture writes both files into a temporary folder, opens the marker file
 * as a text source and captures console output in a string. Each test then checks the returned
 * fields and the exact warnings, or, through test::error_of, the error kind and message.
 */
#include "input/animal_ids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "input_fixture.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class AnimalIdsTest : public ::testing::Test {
 protected:
  // Only the map file is written here; the ID and marker files are named now and written by run,
  // so each test supplies its own text.
  AnimalIdsTest() {
    s.mapfile = dir.write("map.dat", "SNP1 1 1.0\n");
    s.mkfile = dir.path("marker.dat");
    s.idfile = dir.path("id.dat");
  }
  // Both files are written before the source is opened, so the source reads this call's text.
  AnimalIds run(const std::string& id_text, const std::string& marker_text) {
    dir.write("id.dat", id_text);
    dir.write("marker.dat", marker_text);
    const auto source = open_text_source(s.mkfile);
    return identify_animals(s.idfile, *source, console);
  }
  // The AnimalIds from run is dropped; only the message thrown with the given kind is returned.
  std::string error(const std::string& id_text, const std::string& marker_text, ErrorKind kind) {
    return test::error_of([&] { run(id_text, marker_text); }, kind);
  }

  test::TempDir dir;
  Settings s;
  Console console = Console::to_string();
};

// Compared character for character with the captured output, so this text must match what the
// program prints exactly.
constexpr const char* kWarning =
    "  \n"
    " number of animals in ID file differs from number of animals in maker file\n"
    " Only the animals with code >=1 and appearing in marker file will be be used\n";

TEST_F(AnimalIdsTest, AttachesNewIdsAndCodesInMarkerOrder) {
  // Quoted IDs with blanks, CRLF line ends, blank lines, codes 0, -9999 and 2.
  const AnimalIds a =
      run("A1 101 1\r\n"
          "'B 2' 102 0\r\n"
          "\r\n"
          "C3,103,2\r\n"
          "D4 104 -9999\r\n",
          "C3 0 1 2\r\n"
          "  \t \r\n"
          "\"B 2\" 1 1 1\r\n"
          "D4 2 2 2\r\n"
          "A1 0 0 0\r\n");
  // Blank lines count as no animal: four ID lines give nanimals0temp 4, four marker animals give
  // nanimals0 4.
  EXPECT_EQ(a.nanimals0temp, 4);
  EXPECT_EQ(a.nanimals0, 4);
  EXPECT_THAT(a.idori, ElementsAre("C3", "B 2", "D4", "A1"));
  EXPECT_THAT(a.idnew, ElementsAre(103, 102, 104, 101));
  EXPECT_THAT(a.idcode, ElementsAre(2, 0, -9999, 1));
  // Only codes of at least 1 are used, in marker order: C3 (code 2) gives 103, A1 (code 1) gives
  // 101; B 2 (0) and D4 (-9999) are left out.
  EXPECT_THAT(a.idused, ElementsAre(103, 101));
  EXPECT_EQ(a.nanimals(), 2);
  EXPECT_EQ(console.captured(), "");  // no warning when the counts agree
}

TEST_F(AnimalIdsTest, LongerIdFileWarnsAndUsesMarkerAnimalsOnly) {
  const AnimalIds a = run("A 1 1\nB 2 1\nC 3 1\nD 4 0\n", "C 1\nA 1\n");
  EXPECT_EQ(console.captured(), kWarning);
  // Four ID-file animals against two marker animals bring the warning; nanimals0 follows the
  // marker file.
  EXPECT_EQ(a.nanimals0temp, 4);
  EXPECT_EQ(a.nanimals0, 2);
  EXPECT_THAT(a.idused, ElementsAre(3, 1));
}

// An ID repeated in the ID file keeps its first line, with a warning naming both lines (on the log
// and on standard error).
TEST_F(AnimalIdsTest, FirstOccurrenceOfARepeatedIdFileIdWins) {
  const AnimalIds a = run("A 1 1\nB 2 1\nA 9 0\nB 8 1\n", "A x\nB x\n");
  EXPECT_THAT(a.idnew, ElementsAre(1, 2));
  EXPECT_THAT(a.idcode, ElementsAre(1, 1));
  EXPECT_THAT(a.idused, ElementsAre(1, 2));
  const std::string warning_a =
      "line 3 of " + s.idfile + ": animal ID 'A' repeats line 1; the first line is used";
  EXPECT_EQ(console.captured(), " warning: " + warning_a + "\n" + " warning: line 4 of " +
                                    s.idfile + ": animal ID 'B' repeats line 2; the first line " +
                                    "is used\n" + kWarning);
  // The same warning also goes to standard error, prefixed with the program name.
  EXPECT_TRUE(console.captured_errors().starts_with("gmatrix: warning: " + warning_a + "\n"));
}

// A genotyped animal on two lines of the marker file would give G two rows with one ID.
TEST_F(AnimalIdsTest, RepeatedMarkerFileAnimalIsAnError) {
  EXPECT_EQ(error("A 1 1\nB 2 1\n", "A x\nB x\n\nA x\n", ErrorKind::Inconsistent),
            "line 4 of " + s.mkfile +
                ": animal 'A' is also on line 1; each genotyped animal must have one line");
  // Lines of animals that are not used are passed over.
  EXPECT_EQ(run("A 1 0\nB 2 1\n", "A x\nB x\nA x\n").idused, std::vector<std::int64_t>{2});
}

TEST_F(AnimalIdsTest, AllCodesBelowOneLeaveNoUsedAnimal) {
  const AnimalIds a = run("A 1 0\nB 2 -3\n", "A 0\nB 0\n");
  // nanimals counts used animals only, so it is 0 while nanimals0 still counts both marker lines.
  EXPECT_EQ(a.nanimals(), 0);
  EXPECT_EQ(a.nanimals0, 2);
}

TEST_F(AnimalIdsTest, MissingIdStopsAfterTheWarning) {
  const std::string msg =
      error("a1 1 1\nA2 2 1\nA3 3 1\n", "a1 0\n\nA1 0\n", ErrorKind::Inconsistent);
  EXPECT_EQ(msg,
            "At least one ID in markerfile is not consistent with the ID in id file\n"
            "ID A1 on line 3 of " +
                s.mkfile + " is not in " + s.idfile + "\nstop");
  EXPECT_EQ(console.captured(), kWarning);
}

TEST_F(AnimalIdsTest, IdsAreComparedInFull) {
  // Equal on their first 50 characters, different after: different animals.
  const std::string stem(50, 'x');
  const std::string msg = error(stem + "1 1 1\n", stem + "2 0\n", ErrorKind::Inconsistent);
  EXPECT_THAT(msg, HasSubstr("ID " + stem + "2 on line 1"));
  EXPECT_THAT(msg, HasSubstr("\nstop"));
}

TEST_F(AnimalIdsTest, RejectsIdFileLinesWithoutNewIdOrCode) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"B 2", "(animal B): use code missing"},
      {"B", "(animal B): new ID missing"},
      {"B x 1", "(animal B): new ID 'x' is not an integer"},
      {"B 2 1.0", "(animal B): use code '1.0' is not an integer"},
      {"B 2 99999999999999999999", "use code '99999999999999999999' is not an integer"},
      {"B,,1", "(animal B): new ID is empty"},
      {"B 2 / 1", "(animal B): use code missing"},
      {",2,1", "line 2 of " + s.idfile + ": animal ID is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string msg = error("A 1 1\n" + c.line + "\nC 3 1\n", "A 0\n", ErrorKind::Malformed);
    EXPECT_THAT(msg, HasSubstr("line 2 of " + s.idfile));
    EXPECT_THAT(msg, HasSubstr(c.message));
  }
}

TEST_F(AnimalIdsTest, RejectsMarkerLineWithoutId) {
  // An empty first field leaves the marker line without an ID.
  const std::string msg = error("A 1 1\n", "A 0\n,0 1\n", ErrorKind::Malformed);
  EXPECT_EQ(msg, "line 2 of " + s.mkfile + ": the line does not begin with an animal ID");
}

}  // namespace
}  // namespace gm
