#include "input/genotype_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../markers/genotype_fixtures.hpp"
#include "config/run_plan.hpp"
#include "input_fixture.hpp"
#include "linalg/threads.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int8_t kMissing = GenotypeStore::kMissingCode;

struct Animal {
  std::string id;
  std::int64_t code;
};

// The animals of the marker lines in order; animal i gets new ID 101 + i.
AnimalIds animals(const std::vector<Animal>& list) {
  AnimalIds a;
  for (std::size_t i = 0; i < list.size(); ++i) {
    a.idori.push_back(list[i].id);
    a.idnew.push_back(101 + static_cast<std::int64_t>(i));
    a.idcode.push_back(list[i].code);
    if (list[i].code >= 1) a.idused.push_back(101 + static_cast<std::int64_t>(i));
  }
  a.nanimals0 = a.nanimals0temp = static_cast<std::int64_t>(list.size());
  return a;
}

class GenotypeReaderTest : public ::testing::Test {
 protected:
  GenotypeStore read(const std::string& text, const AnimalIds& ids, std::int32_t nloci0) {
    s.mkfile = dir.write("marker.dat", text);
    const auto source = open_text_source(s.mkfile);
    source->read_animals();
    return read_genotypes(*source, ids, make_run_plan(s).layout.with_markers(nloci0));
  }

  test::TempDir dir;
  Settings s;
};

TEST_F(GenotypeReaderTest, DelimitedGenotypeCodesWithSkippedFields) {
  s.datatype = 2;
  s.nskip = 2;
  s.a1a1code = 0;
  s.misscodei = 9;
  // B is not used: its values are never looked at. Blank lines and CRLF are passed over.
  const GenotypeStore g = read(
      "A sire1 x 0 1 2 9\r\n"
      "\r\n"
      "B junk junk not numbers at all\r\n"
      "C,s,'x y',2,2,1,0\r\n",
      animals({{"A", 1}, {"B", 0}, {"C", 3}}), 4);
  EXPECT_EQ(g.datatype, 2);
  EXPECT_EQ(g.nanimals, 2);
  EXPECT_EQ(g.width, 4);
  EXPECT_THAT(fixtures::codes_of(g), ElementsAre(0, 1, 2, kMissing, 2, 2, 1, 0));
  EXPECT_THAT(g.idnum, ElementsAre(101, 103));
  EXPECT_TRUE(g.values.empty());
}

TEST_F(GenotypeReaderTest, MissingIsDecidedBeforeRecoding) {
  s.datatype = 2;
  s.a1a1code = 1;
  s.misscodei = 0;  // equals the recoded homozygote of allele 1, but not its raw code
  const GenotypeStore g = read("A 1 2 3 0\n", animals({{"A", 1}}), 4);
  EXPECT_THAT(fixtures::codes_of(g), ElementsAre(0, 1, 2, kMissing));
}

TEST_F(GenotypeReaderTest, DelimitedAlleleCodesStayAsRead) {
  s.datatype = 1;
  s.nskip = 1;
  const GenotypeStore g =
      read("'A 1' f 1 2 0 0 -3 127\nB f 2 2 1 1 4 4\n", animals({{"A 1", 1}, {"B", 1}}), 3);
  EXPECT_EQ(g.width, 6);
  EXPECT_THAT(g.codes, ElementsAre(1, 2, 0, 0, -3, 127, 2, 2, 1, 1, 4, 4));
}

TEST_F(GenotypeReaderTest, RealGenotypesAreReadDelimitedEvenWithDelimiterZero) {
  s.datatype = 3;
  s.delimiter = 0;
  s.a1a1code = 1;
  s.misscodei = -9;
  const GenotypeStore g = read("A1 1.0 2.5 3 -9 0.9999995 3.0000005\n", animals({{"A1", 1}}), 6);
  ASSERT_EQ(g.values.size(), 6u);
  EXPECT_TRUE(g.codes.empty());
  EXPECT_EQ(g.values[0], 0.0);
  EXPECT_EQ(g.values[1], 1.5);
  EXPECT_EQ(g.values[2], 2.0);
  EXPECT_TRUE(GenotypeStore::missing(g.values[3]));
  EXPECT_NEAR(g.values[4], -0.0000005, 1e-12);  // within the tolerance of the range check
  EXPECT_NEAR(g.values[5], 2.0000005, 1e-12);
}

TEST_F(GenotypeReaderTest, FixedWidthLayout) {
  s.delimiter = 0;
  s.datatype = 2;
  s.a1a1code = 0;
  s.misscodei = 5;
  // The ID field is 7 wide (last blank of the first line, an unused one); it may hold blanks and
  // other fields. A blank code reads as 0; blanks may follow the last code.
  const GenotypeStore g = read(
      "U1 s d 0129\n"
      "\n"
      "A1 x y 21 0   \n"
      "A2     5102\r\n",
      animals({{"U1", 0}, {"A1", 1}, {"A2", 1}}), 4);
  EXPECT_THAT(fixtures::codes_of(g), ElementsAre(2, 1, 0, 0, kMissing, 1, 0, 2));

  s.datatype = 1;
  const GenotypeStore alleles = read("A  1020\nB  12 4\n", animals({{"A", 1}, {"B", 1}}), 2);
  EXPECT_THAT(alleles.codes, ElementsAre(1, 0, 2, 0, 1, 2, 0, 4));
}

TEST_F(GenotypeReaderTest, FastAndGeneralReadingGiveTheSameStore) {
  s.datatype = 2;
  const AnimalIds ids = animals({{"A'B", 1}, {"C", 1}});
  const GenotypeStore plain = read("A'B 0 1 2 2 1\nC 2 2 0 0 1\n", ids, 5);
  // Quotes, repeat counts, a plus sign, spaced commas and a slash after the last value send these
  // lines to the general reader.
  const GenotypeStore unusual = read("'A''B' +0 , 1 2*2 1\n\"C\" 2*2,2*0,1/ 7\n", ids, 5);
  EXPECT_EQ(fixtures::codes_of(plain), fixtures::codes_of(unusual));
  EXPECT_THAT(fixtures::codes_of(plain), ElementsAre(0, 1, 2, 2, 1, 2, 2, 0, 0, 1));

  s.datatype = 3;
  const GenotypeStore plain3 = read("A'B 0.5 1 2e0 0 1\nC 2 2 0 0 1.25\n", ids, 5);
  const GenotypeStore unusual3 = read("A'B .5 1. 0.2D1 +0 1\nC 2*2 2*0 125E-2\n", ids, 5);
  EXPECT_EQ(plain3.values, unusual3.values);
}

TEST_F(GenotypeReaderTest, AllUnusedGivesAnEmptyStore) {
  s.datatype = 2;
  const GenotypeStore g = read("A x\nB y\n", animals({{"A", 0}, {"B", -1}}), 3);
  EXPECT_EQ(g.nanimals, 0);
  EXPECT_TRUE(g.packed.empty());
  EXPECT_TRUE(g.idnum.empty());
}

struct BadCase {
  std::int32_t datatype;
  std::int32_t delimiter;
  std::string line;  // the second line of the file, animal B
  std::string message;
};

TEST_F(GenotypeReaderTest, RejectsBadUsedLines) {
  const BadCase cases[] = {
      {2, 1, "B 0 1", "2 genotype codes found, 3 expected"},
      {1, 1, "B 1 2 1 2 1", "5 allele codes found, 6 expected"},
      {3, 1, "B 0.5", "1 genotype values found, 3 expected"},
      {2, 1, "B 0 / 1 2", "1 genotype codes found, 3 expected"},
      {2, 1, "B 0 x 1", "marker 2: 'x' is not an integer"},
      {2, 1, "B 0 1.0 1", "marker 2: '1.0' is not an integer"},
      {2, 1, "B 0 '1' 1", "marker 2: '1' is not an integer"},
      {2, 1, "B 0,,1 2", "marker 2: empty value"},
      {1, 1, "B 1 200 1 1 1 1", "allele 2 of marker 1: code 200 is outside -128..127"},
      {2, 1, "B 0 5 1", "marker 2: genotype code 5 found, expected 0, 1, 2 or the missing code 9"},
      {2, 1, "B 0 -1 1", "marker 2: genotype code -1 found"},
      {3, 1, "B 0 2.5 1", "marker 2: genotype value 2.5 is outside 0 .. 2"},
      {3, 1, "B 0 -0.01 1", "marker 2: genotype value -0.01 is outside 0 .. 2"},
      {3, 1, "B 0 abc 1", "marker 2: 'abc' is not a number"},
      {2, 0, "B  0x1", "marker 2: character 'x' in column 5 is not a digit"},
      {2, 0, "B  0\t1", "marker 2: character '\t' in column 5 is not a digit"},
      {2, 0, "B  01", "2 genotype codes found, 3 expected"},
      {1, 0, "B  01234", "5 allele codes found, 6 expected"},
      // More values than the map file has markers.
      {2, 1, "B 0 1 2 1", "4 genotype codes found, 3 expected (the map file lists 3 markers)"},
      {1, 1, "B 1 1 1 1 1 1 2", "7 allele codes found, 6 expected (the map file lists 3 markers)"},
      {2, 0, "B  0121", "character '1' in column 7 lies after the last of the 3 markers"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.line);
    s.datatype = c.datatype;
    s.delimiter = c.delimiter;
    const std::string first = c.delimiter == 0 ? (c.datatype == 1 ? "A  111111" : "A  111")
                                               : (c.datatype == 1 ? "A 1 1 1 1 1 1" : "A 1 1 1");
    // The next line would complete a short line: it must not be taken.
    const std::string text = first + "\n" + c.line + "\n0 1 2 0 1 2\n";
    const AnimalIds ids = animals({{"A", 1}, {"B", 1}, {"0", 0}});
    const std::string msg = test::error_of([&] { read(text, ids, 3); }, ErrorKind::Malformed);
    EXPECT_THAT(msg, StartsWith("line 2 of " + s.mkfile + " (animal B): "));
    EXPECT_THAT(msg, HasSubstr(c.message));
  }
}

TEST_F(GenotypeReaderTest, CountsInMessagesAreGrouped) {
  s.datatype = 2;
  std::string line = "X12";
  for (int j = 0; j < 49999; ++j) line += " 1";
  const std::string msg = test::error_of(
      [&] {
        read("\n" + line + "\n", animals({{"X12", 1}}), 50000);
      },
      ErrorKind::Malformed);
  EXPECT_EQ(
      msg, "line 2 of " + s.mkfile + " (animal X12): 49,999 genotype codes found, 50,000 expected");
}

TEST_F(GenotypeReaderTest, FixedWidthNeedsABlankAfterTheIdOnTheFirstLine) {
  s.datatype = 2;
  s.delimiter = 0;
  const std::string msg = test::error_of(
      [&] {
        read("\nA012 \nB 012\n", animals({{"A012", 0}, {"B", 1}}), 3);
      },
      ErrorKind::Malformed);
  EXPECT_THAT(msg, HasSubstr("line 2 of " + s.mkfile + " (animal A012): no blank between"));
}

// The marker file changed between the pass over its IDs and the pass over its genotypes. (A file
// that fits one read block is held whole and read once, so the lines here are long.)
TEST_F(GenotypeReaderTest, FileChangedAfterItsIdsWereReadIsAnError) {
  s.datatype = 2;
  const AnimalIds ids = animals({{"A", 1}, {"B", 1}});
  const RowLayout lay = make_run_plan(s).layout.with_markers(2);
  const std::string pad(700000, ' ');
  const struct {
    std::string now;
    std::string message;
  } cases[] = {{"A" + pad + "0 1\n", "ends after 1 animal lines, 2 expected"},
               {"AB" + pad + "0 1\nB" + pad + "1 1\n",
                "line 2 of " + dir.path("marker.dat") + ": the file changed while it was read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto source =
        open_text_source(dir.write("marker.dat", "A" + pad + "0 1\nB" + pad + "0 1\n"));
    source->read_animals();
    dir.write("marker.dat", c.now);
    const std::string msg =
        test::error_of([&] { read_genotypes(*source, ids, lay); }, ErrorKind::Malformed);
    EXPECT_THAT(msg, HasSubstr(c.message));
  }
}

// The lines are read in blocks on several threads. Blocks of one line and blocks of a few lines,
// on one and on three threads, with the file held in memory or (above the size of one read) read
// from disk in pieces: the store is the one a single block gives, and of several bad lines the
// first is named.
struct BlockCase {
  std::string name;
  std::int32_t datatype;
  std::int32_t delimiter;
  std::size_t padding;  // blanks after each line's last code: 40,000 make the file pass 1 MB
  // Animal lines (every fourth unused): packed classes are read in tasks of whole groups of 32
  // used animals, and of 256 from 2,048 used animals on.
  std::int64_t lines = 30;
};

class GenotypeBlocksTest : public GenotypeReaderTest,
                           public ::testing::WithParamInterface<BlockCase> {
 protected:
  void SetUp() override {
    s.datatype = GetParam().datatype;
    s.delimiter = GetParam().delimiter;
    s.a1a1code = 0;
    s.misscodei = 9;
  }
  void TearDown() override { set_threads(0); }

  // Line r of animal r: codes that differ from line to line.
  std::string line(std::int64_t r) const {
    const bool fixed = GetParam().delimiter == 0;
    std::string text = id(r);
    text.append(fixed ? 7 - text.size() : 1, ' ');
    for (std::int64_t j = 0; j < values(); ++j) {
      const std::int64_t v = (r * 7 + j * 3) % 3;
      if (GetParam().datatype == 3) {
        text += std::string(v == 0 ? "0.25" : v == 1 ? "1" : "1.75") + " ";
      } else {
        text += std::to_string(GetParam().datatype == 1 ? v + 1 : v) + (fixed ? "" : " ");
      }
    }
    return text + std::string(GetParam().padding, ' ');
  }
  static std::string id(std::int64_t r) { return std::string(1, 'X').append(std::to_string(r)); }
  std::int64_t values() const { return GetParam().datatype == 1 ? 2 * kMarkers : kMarkers; }

  // A byte-order mark, blank lines, CRLF and LF line ends, every fourth animal not used.
  std::string file(const std::vector<std::string>& lines) const {
    std::string text = "\xEF\xBB\xBF";
    for (std::size_t r = 0; r < lines.size(); ++r) {
      if (r % 5 == 2) text += "  \r\n";
      text += lines[r] + (r % 2 ? "\r\n" : "\n");
    }
    return text;
  }
  AnimalIds ids() const {
    std::vector<Animal> list;
    for (std::int64_t r = 0; r < nlines(); ++r) list.push_back({id(r), r % 4 == 3 ? 0 : 1});
    return animals(list);
  }
  GenotypeStore read_in_blocks(const std::string& text, std::int64_t block_bytes, int threads) {
    set_threads(threads);
    const auto source = open_text_source(dir.write("marker.dat", text), block_bytes);
    source->read_animals();
    return read_genotypes(*source, ids(), make_run_plan(s).layout.with_markers(kMarkers));
  }

  static std::int64_t nlines() { return GetParam().lines; }
  static constexpr std::int32_t kMarkers = 12;
};

TEST_P(GenotypeBlocksTest, BlocksGiveTheStoreOfOneBlock) {
  std::vector<std::string> lines;
  for (std::int64_t r = 0; r < nlines(); ++r) lines.push_back(line(r));
  const std::string text = file(lines);
  const GenotypeStore whole = read_in_blocks(text, std::int64_t{1} << 40, 1);
  EXPECT_EQ(whole.nanimals, nlines() - nlines() / 4);
  // The genotypes as the lines give them (every fourth animal unused).
  std::vector<std::int8_t> want;
  if (GetParam().datatype == 2) {
    for (std::int64_t r = 0; r < nlines(); ++r) {
      if (r % 4 == 3) continue;
      for (std::int64_t j = 0; j < kMarkers; ++j)
        want.push_back(static_cast<std::int8_t>((r * 7 + j * 3) % 3));
    }
    EXPECT_EQ(fixtures::codes_of(whole), want);
  }
  for (const std::int64_t block_bytes : {std::int64_t{1}, std::int64_t{3000}}) {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::to_string(block_bytes) + " bytes, " + std::to_string(threads) + " threads");
      const GenotypeStore g = read_in_blocks(text, block_bytes, threads);
      EXPECT_EQ(g.codes, whole.codes);
      EXPECT_EQ(g.packed, whole.packed);  // the padding too
      EXPECT_EQ(g.values, whole.values);
      EXPECT_EQ(g.idnum, whole.idnum);
    }
  }
}

TEST_P(GenotypeBlocksTest, FirstOfSeveralBadLinesIsNamed) {
  std::vector<std::string> lines;
  for (std::int64_t r = 0; r < nlines(); ++r) lines.push_back(line(r));
  // Animals 9, 14 and 25 (lines 12, 18 and 32 of the file) are bad: the message is that of 9.
  lines[9] = "X9" + std::string(5, ' ');
  lines[14] = "X14 bad";
  lines[25] = "X25";
  // In a long file, bad lines in later groups of animals too.
  if (nlines() > 1000) lines[600] = lines[nlines() - 1] = "X600";
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const std::string msg =
        test::error_of([&] { read_in_blocks(file(lines), 1, threads); }, ErrorKind::Malformed);
    EXPECT_THAT(msg, StartsWith("line 12 of " + dir.path("marker.dat") + " (animal X9): 0 "));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GenotypeBlocksTest,
    ::testing::Values(BlockCase{"CodesHeld", 2, 1, 0}, BlockCase{"CodesFromDisk", 2, 1, 40000},
                      BlockCase{"AllelesFromDisk", 1, 1, 40000}, BlockCase{"ValuesHeld", 3, 1, 0},
                      BlockCase{"FixedWidthHeld", 2, 0, 0},
                      BlockCase{"FixedWidthFromDisk", 2, 0, 40000},
                      BlockCase{"CodesInGroups", 2, 1, 0, 2739},
                      BlockCase{"FixedWidthInGroups", 2, 0, 0, 1203}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gm
