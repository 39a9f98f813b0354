#include "input/map_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input_fixture.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One malformed input line, with the message tail that the reader must produce for it.
struct BadLine {
  std::string line;
  std::string message;  // what follows "line 2 of <file>: "
};

// CRLF endings, a blank line that is skipped, a quoted name with comma separators, the D exponent
// of 2.5D0 read as 2.5, and items after the third ignored.
TEST(ReadMap, ReadsNameCodeAndWeightPerLine) {
  test::TempDir dir;
  const std::string path = dir.write("map.dat",
                                     "SNP1 1 1.0\r\n"
                                     "\r\n"
                                     "'SNP 2',0,0.5\r\n"
                                     "SNP3 2 2.5D0 extra items ignored\r\n");
  const MapTable m = read_map(path);
  EXPECT_EQ(m.nloci0(), 3);
  EXPECT_THAT(m.mkname, ElementsAre("SNP1", "SNP 2", "SNP3"));
  EXPECT_THAT(m.mapcode, ElementsAre(1, 0, 2));
  EXPECT_THAT(m.wt0, ElementsAre(1.0, 0.5, 2.5));
}

// An empty item between commas keeps the default of code 1 and weight 1.0, so "D,,0.25" gives (1,
// 0.25) and "E 0,," gives (0, 1.0).
TEST(ReadMap, EmptyCodeOrWeightKeepsTheDefault) {
  test::TempDir dir;
  const MapTable m = read_map(dir.write("map.dat", "D,,0.25\nE 0,,\n"));
  EXPECT_THAT(m.mapcode, ElementsAre(1, 0));
  EXPECT_THAT(m.wt0, ElementsAre(0.25, 1.0));
}

// A code or weight that is no number, or a weight beyond the range of a double, would be taken
// as the default (or as infinity) and change G without a word.
TEST(ReadMap, RejectsCodesAndWeightsThatAreNotNumbers) {
  test::TempDir dir;
  // 99999999999 is outside the range of a 32-bit int and is refused like any non-integer, a quoted
  // '1.0' is text rather than a number, and for 2*1e999 the message quotes only the part after the
  // star.
  const BadLine cases[] = {
      {"SNP2 x 0.5", "marker SNP2: map code 'x' is not an integer"},
      {"SNP2 1.5 0.5", "marker SNP2: map code '1.5' is not an integer"},
      {"SNP2 99999999999 1", "marker SNP2: map code '99999999999' is not an integer"},
      {"SNP2 1 abc", "marker SNP2: weight 'abc' is not a number"},
      {"SNP2 1 nan", "marker SNP2: weight 'nan' is not a number"},
      {"SNP2 1 NaN", "marker SNP2: weight 'NaN' is not a number"},
      {"SNP2 1 inf", "marker SNP2: weight 'inf' is not a number"},
      {"SNP2 1 -Infinity", "marker SNP2: weight '-Infinity' is not a number"},
      {"SNP2,1,'1.0'", "marker SNP2: weight '1.0' is not a number"},
      {"SNP2 1 1e999", "marker SNP2: weight '1e999' is not a finite number"},
      {"SNP2 1 -1D400", "marker SNP2: weight '-1D400' is not a finite number"},
      {"SNP2 1 2*1e999", "marker SNP2: weight '1e999' is not a finite number"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.write("map.dat", "SNP1 1 1\n" + c.line + "\nSNP3 1 1\n");
    EXPECT_EQ(test::error_of([&] { read_map(path); }, ErrorKind::Malformed),
              "line 2 of " + path + ": " + c.message);
  }
}

TEST(ReadMap, RejectsLinesWithMissingItems) {
  test::TempDir dir;
  // The slash ends a line's items, so "SNP2 0 / 1.0" has 2 items, and a leading comma leaves the
  // first item empty. HasSubstr lets cases after the first check the message only up to
  // "expected".
  const BadLine cases[] = {
      {"SNP2 0", "marker SNP2: 2 items found, 3 expected (marker name, map code, weight)"},
      {"SNP2", "marker SNP2: 1 items found, 3 expected"},
      {"SNP2 0 / 1.0", "marker SNP2: 2 items found, 3 expected"},
      {",0,1.0", "the line does not begin with a marker name"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.write("map.dat", "SNP1 1 1\n" + c.line + "\nSNP3 1 1\n");
    EXPECT_THAT(test::error_of([&] { read_map(path); }, ErrorKind::Malformed),
                HasSubstr("line 2 of " + path + ": " + c.message));
  }
}

TEST(ReadBaseIds, ReadsOneIdPerLine) {
  test::TempDir dir;
  // 9000000000 is accepted, so IDs hold more than 32 bits, and the repeated 17 is kept in file
  // order.
  const std::string path = dir.write("base.dat", "17\r\n\r\n9000000000 rest ignored\n17\n");
  EXPECT_THAT(read_base_ids(path), ElementsAre(17, 9000000000, 17));
}

TEST(ReadBaseIds, RejectsLinesWithoutAnIntegerId) {
  test::TempDir dir;
  const BadLine cases[] = {
      {"A17", "animal ID 'A17' is not an integer"},
      {"17.0", "animal ID '17.0' is not an integer"},
      {",17", "the line does not begin with an animal ID"},
      {"/", "the line does not begin with an animal ID"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.write("base.dat", "1\n" + c.line + "\n");
    EXPECT_EQ(test::error_of([&] { read_base_ids(path); }, ErrorKind::Malformed),
              "line 2 of " + path + ": " + c.message);
  }
}

TEST(ReadUserFreqs, ReadsNameAndFrequencyPerLine) {
  test::TempDir dir;
  // Comma-and-space separators, a quoted name with a space, and an E exponent; the blank line adds
  // no marker, so mbase is 2.
  const UserFreqs u = read_user_freqs(dir.write("freq.dat", "SNP1 0.25\n\n'SNP 2', 1.0E-1\n"));
  EXPECT_EQ(u.mbase(), 2);
  EXPECT_THAT(u.mkbase, ElementsAre("SNP1", "SNP 2"));
  EXPECT_THAT(u.freqbase, ElementsAre(0.25, 0.1));
}

TEST(ReadUserFreqs, RejectsLinesWithoutNameOrFrequency) {
  test::TempDir dir;
  // An empty item between commas ("SNP2,,0.5") gives its own message, apart from a frequency that
  // is missing altogether.
  const BadLine cases[] = {
      {"SNP2", "marker SNP2: allele frequency missing"},
      {"SNP2 high", "marker SNP2: allele frequency 'high' is not a number"},
      {"SNP2,,0.5", "marker SNP2: the allele frequency is empty"},
      {",0.5", "the line does not begin with a marker name"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.write("freq.dat", "SNP1 0.5\n" + c.line + "\n");
    EXPECT_THAT(test::error_of([&] { read_user_freqs(path); }, ErrorKind::Malformed),
                HasSubstr("line 2 of " + path + ": " + c.message));
  }
}

// A path that does not exist gives an Io error, not Malformed, and its message names that path for
// each of the three readers.
TEST(MapFiles, MissingFileIsAnIoErrorNamingIt) {
  EXPECT_THAT(test::error_of([] { read_map("idbase file not availbale"); }, ErrorKind::Io),
              HasSubstr("idbase file not availbale"));
  EXPECT_THAT(test::error_of([] { read_base_ids("nofile.dat"); }, ErrorKind::Io),
              HasSubstr("nofile.dat"));
  EXPECT_THAT(test::error_of([] { read_user_freqs("nofile.dat"); }, ErrorKind::Io),
              HasSubstr("nofile.dat"));
}

}  // namespace
}  // namespace gm
