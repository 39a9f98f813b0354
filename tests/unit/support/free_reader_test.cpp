/*
 * Tests the list-directed reader in three layers, each building on the one before. LineScanner
 * splits one line into values, nulls and a closing slash, and expands repeat counts. convert_value
 * turns one such value into the ReadItem it is given (text of a set width, int8/32/64, or double).
 * FreeReader then fills whole requests of items from a LineSource, either across lines (free mode)
 * or from a single line (line mode). It reports through a ReadResult: a status (ok, End, Short,
 * Bad), the index of the first unfilled item, the offending token and any text after a slash.
 */
#include "support/free_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace gm {
namespace {

using Strings = std::vector<std::string>;

// The tokens of one line: a value as it stands (a quoted one with its opening mark in front),
// "<null>" and "/".
Strings scan(std::string_view line) {
  // Drives the scanner until it returns End or Slash, so each case's expected list is exactly the
  // token sequence of the line.
  LineScanner scanner(line);
  Strings out;
  std::string_view value;
  char quote = 0;
  for (;;) {
    switch (scanner.next(value, quote)) {
      case LineScanner::Token::End:
        return out;
      case LineScanner::Token::Slash:
        out.push_back("/");
        return out;
      case LineScanner::Token::Null:
        out.push_back("<null>");
        break;
      case LineScanner::Token::Value:
        // A string of zero or one copies of the quote mark, so a quoted value shows its opening
        // mark and an unquoted one shows none.
        out.emplace_back(quote ? 1 : 0, quote);
        out.back().append(value);
        break;
    }
  }
}

// A comma after a value and blanks only closes that value, while each further comma, or a leading
// one, is a null. Quoted values keep blanks, commas, slashes and doubled marks, and an unclosed
// quote runs to the line's end. "n*v" repeats v n times and "n*" gives n nulls. Only the first
// star counts, so "2*3*4" is two copies of "3*4". "0*5", "*5", "+2*5" and "a*5" are plain values.
TEST(LineScanner, SplitsValues) {
  struct Case {
    const char* line;
    Strings tokens;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"a,b , c\t,d", {"a", "b", "c", "d"}},
      {"a,,b", {"a", "<null>", "b"}},
      {"a, \t,b", {"a", "<null>", "b"}},
      {"a,,,b", {"a", "<null>", "<null>", "b"}},
      {",a", {"<null>", "a"}},
      {" , a", {"<null>", "a"}},
      {",", {"<null>"}},
      {"a,", {"a"}},
      {"a ,  ", {"a"}},
      {"a,,", {"a", "<null>"}},
      {"'x y,z/w' q", {"'x y,z/w", "q"}},
      {"'it''s' \"say \"\"hi\"\"\"", {"'it''s", "\"say \"\"hi\"\""}},
      {"\"it's\" 'a\"b'", {"\"it's", "'a\"b"}},
      {"'' x", {"'", "x"}},
      {"'unclosed, text/ here", {"'unclosed, text/ here"}},
      {"'ends in doubled''", {"'ends in doubled''"}},
      {"'a',b", {"'a", "b"}},
      {"'a',,b", {"'a", "<null>", "b"}},
      {"ab'c d", {"ab'c", "d"}},
      {"data/x.dat", {"data", "/"}},
      {"'data/x.dat'", {"'data/x.dat"}},
      {"1 / 2", {"1", "/"}},
      {"/ 2", {"/"}},
      {"3*7 x", {"7", "7", "7", "x"}},
      {"1*7", {"7"}},
      {"2* y", {"<null>", "<null>", "y"}},
      {"2*,y", {"<null>", "<null>", "y"}},
      {"2*", {"<null>", "<null>"}},
      {"2*/", {"<null>", "<null>", "/"}},
      {"2*'a b' c", {"'a b", "'a b", "c"}},
      {"2*3*4", {"3*4", "3*4"}},
      {"0*5 *5 +2*5 a*5", {"0*5", "*5", "+2*5", "a*5"}},
      {"x,2*5,y", {"x", "5", "5", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(scan(c.line), c.tokens);
  }
}

// Width 0 stores the whole text. Quoted values lose trailing blanks but not tabs or leading
// blanks, and only the opening mark's doubled form is undoubled. "a''b" at width 2 gives "a'", so
// undoubling comes before the cut. Each case starts from "old", so an empty result shows the item
// was overwritten.
TEST(ConvertValue, Texts) {
  struct Case {
    const char* value;
    char quote;
    std::size_t width;
    const char* stored;
  };
  const Case cases[] = {
      {"abc", 0, 0, "abc"},
      {"abcdef", 0, 3, "abc"},
      {"abc", 0, 50, "abc"},
      {"ab   ", '\'', 0, "ab"},
      {"  ab", '\'', 0, "  ab"},
      {"ab  cd", '\'', 4, "ab"},
      {"a\tb\t", '\'', 0, "a\tb\t"},
      {"it''s", '\'', 0, "it's"},
      {"it''s", '"', 0, "it''s"},
      {"say \"\"hi\"\"", '"', 0, "say \"hi\""},
      {"a''b", '\'', 2, "a'"},
      {"   ", '\'', 0, ""},
      {"", '\'', 0, ""},
      {"2.0", 0, 0, "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string s = "old";
    EXPECT_TRUE(convert_value(c.value, c.quote, ReadItem::text(s, c.width)));
    EXPECT_EQ(s, c.stored);
  }
}

template <class T>
struct IntCase {
  const char* value;
  bool ok;
  T stored;
};

// Starting every item at 99 shows that a rejected value writes nothing.
template <class T>
void check_integers(std::initializer_list<IntCase<T>> cases, ReadItem (*make)(T&)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    T v = 99;
    EXPECT_EQ(convert_value(c.value, 0, make(v)), c.ok);
    EXPECT_EQ(v, c.ok ? c.stored : T{99});  // a value that does not fit leaves the item alone
  }
  T v = 99;
  EXPECT_FALSE(convert_value("5", '\'', make(v))) << "a quoted value is not a number";
  EXPECT_EQ(v, T{99});
}

// One optional sign and decimal digits only, range-checked per type: 2147483648 fails for int32,
// and 128 or 255 fail for int8, whose range is -128 to 127.
TEST(ConvertValue, Integers) {
  check_integers<std::int32_t>({{"42", true, 42},
                                {"+7", true, 7},
                                {"-3", true, -3},
                                {"007", true, 7},
                                {"2147483647", true, 2147483647},
                                {"-2147483648", true, -2147483647 - 1},
                                {"2147483648", false, 0},
                                {"2.0", false, 0},
                                {"2.", false, 0},
                                {"1e5", false, 0},
                                {"", false, 0},
                                {"+", false, 0},
                                {"-", false, 0},
                                {"+-5", false, 0},
                                {"--5", false, 0},
                                {"12a", false, 0},
                                {"0x1F", false, 0}},
                               ReadItem::i32);
  check_integers<std::int64_t>({{"1234567890123", true, 1234567890123},
                                {"9223372036854775807", true, INT64_MAX},
                                {"-9223372036854775808", true, INT64_MIN},
                                {"9223372036854775808", false, 0},
                                {"1.0", false, 0}},
                               ReadItem::i64);
  check_integers<std::int8_t>({{"0", true, 0},
                               {"127", true, 127},
                               {"+127", true, 127},
                               {"-128", true, -128},
                               {"128", false, 0},
                               {"-129", false, 0},
                               {"255", false, 0},
                               {"1.0", false, 0}},
                              ReadItem::i8);
}

// Fortran's D exponent is accepted in either case. Out-of-range exponents give plus or minus
// infinity or zero rather than failing. A number needs a digit on at least one side of the point
// and digits after an exponent letter. A trailing blank, inf, nan and hex are all rejected.
TEST(ConvertValue, Reals) {
  struct Case {
    std::string value;
    bool ok;
    double stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The long case is 1e-81 (80 zeros after the point, then 1) times 1e82, which is 10.
  const Case cases[] = {
      {"1.5", true, 1.5},
      {"0.1", true, 0.1},
      {".5", true, 0.5},
      {"5.", true, 5.0},
      {"+3", true, 3.0},
      {"-2", true, -2.0},
      {"2", true, 2.0},
      {"1e5", true, 1e5},
      {"1E+2", true, 100.0},
      {"1.5D3", true, 1500.0},
      {"2.5d-1", true, 0.25},
      {"+2.5D-1", true, 0.25},
      {"-.25e1", true, -2.5},
      {"0.001", true, 0.001},
      {"0." + std::string(80, '0') + "1D82", true, 10.0},  // longer than the small buffer
      {"1e999", true, inf},
      {"-1D999", true, -inf},
      {"1e-999", true, 0.0},
      {"1.2.3", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {".", false, 0},
      {"+", false, 0},
      {"e5", false, 0},
      {".e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1.0+5", false, 0},
      {"1E5.0", false, 0},
      {"1q5", false, 0},
      {"++1", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x10", false, 0},
      {"1.5 ", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    double v = 99.0;
    EXPECT_EQ(convert_value(c.value, 0, ReadItem::real(v)), c.ok);
    EXPECT_EQ(v, c.ok ? c.stored : 99.0);
  }
  double v = 99.0;
  EXPECT_FALSE(convert_value("1.5", '"', ReadItem::real(v)));
  EXPECT_EQ(v, 99.0);
}

// Reads from an in-memory text under the name "t.dat", so no file is needed.
FreeReader reader(std::string text) {
  return FreeReader(LineSource::from_text("t.dat", text));
}

// Each read starts a new line and drops what the last one left, so b gets 4, not 2. At the end of
// the text the status is End with no item filled.
TEST(FreeReader, RequestStartsOnANewLineAndDiscardsTheRest) {
  FreeReader in = reader("1 2 3\n4 5\n");
  std::int32_t a = 0, b = 0;
  ASSERT_TRUE(in.read({ReadItem::i32(a)}).ok());
  EXPECT_EQ(in.line_number(), 1);
  ASSERT_TRUE(in.read({ReadItem::i32(b)}).ok());
  EXPECT_EQ(in.line_number(), 2);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  const ReadResult r = in.read({ReadItem::i32(a)});
  EXPECT_EQ(r.status, ReadStatus::End);
  EXPECT_EQ(r.failed_item, 0u);
}

TEST(FreeReader, FreeRequestSpansLinesAndLineRequestStops) {
  const char* text = "1 2\n\n3 4\n5\n";
  std::int32_t v[3] = {-1, -1, -1};
  const ReadItem items[] = {ReadItem::i32(v[0]), ReadItem::i32(v[1]), ReadItem::i32(v[2])};

  FreeReader free = reader(text);
  ASSERT_TRUE(free.read(items).ok());
  EXPECT_EQ(free.line_number(), 3);
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{1, 2, 3}));
  std::int32_t next = 0;
  ASSERT_TRUE(free.read({ReadItem::i32(next)}).ok());
  EXPECT_EQ(next, 5);  // the 4 went with the rest of line 3

  v[0] = v[1] = v[2] = -1;
  FreeReader line = reader(text);
  const ReadResult r = line.read(items, FreeReader::Mode::Line);
  EXPECT_EQ(r.status, ReadStatus::Short);
  EXPECT_EQ(r.failed_item, 2u);
  EXPECT_EQ(line.line_number(), 1);
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{1, 2, -1}));
  // The next request begins on the next non-blank line; nothing shifted.
  const ReadResult r2 = line.read(items, FreeReader::Mode::Line);
  EXPECT_EQ(r2.status, ReadStatus::Short);
  EXPECT_EQ(line.line_number(), 3);
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{3, 4, -1}));
}

// Line mode skips a blank line, ignores values beyond the request, takes a slash as an early but
// successful end, and leaves items under nulls untouched. That is why a and b still hold 4 and -1
// after ",,6".
TEST(FreeReader, LineModeAcceptsAFullLineSlashAndNulls) {
  FreeReader in = reader("   \n1 2 3 extra\n4 /\n,,6\n");
  std::int32_t a = -1, b = -1, c = -1;
  const auto read3 = [&] {
    return in.read({ReadItem::i32(a), ReadItem::i32(b), ReadItem::i32(c)}, FreeReader::Mode::Line);
  };
  ASSERT_TRUE(read3().ok());
  EXPECT_EQ(in.line_number(), 2);
  EXPECT_EQ(a + b + c, 6);
  a = b = c = -1;
  ASSERT_TRUE(read3().ok());
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, -1);
  ASSERT_TRUE(read3().ok());
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, 6);
}

TEST(FreeReader, BlankLinesArePassedOver) {
  FreeReader in = reader("\n   \n\t \n5\n\n \n6\n7");
  std::int32_t a = 0, b = 0;
  ASSERT_TRUE(in.read({ReadItem::i32(a)}).ok());
  EXPECT_EQ(a, 5);
  EXPECT_EQ(in.line_number(), 4);
  ASSERT_TRUE(in.read({ReadItem::i32(a), ReadItem::i32(b)}).ok());
  EXPECT_EQ(a, 6);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(in.line_number(), 8);
}

// after_slash is the rest of the line after the slash, leading blank included. It is empty when
// nothing follows and is reset by the next request.
TEST(FreeReader, SlashEndsTheRequest) {
  FreeReader in = reader("1 / 2\n/\n3 'a/b' c/d\n4\n");
  std::int32_t a = -1, b = -1;
  std::string s = "old", t = "old";
  // What followed the slash is kept, whether the slash came before the last item or after it.
  ReadResult r = in.read({ReadItem::i32(a), ReadItem::i32(b)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(r.after_slash, " 2");
  r = in.read({ReadItem::i32(b)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(b, -1);
  EXPECT_EQ(in.line_number(), 2);
  EXPECT_EQ(r.after_slash, "");
  // The slash inside quotes is text, while the bare one in "c/d" ends t at "c" and leaves "d"
  // behind.
  r = in.read({ReadItem::i32(a), ReadItem::text(s), ReadItem::text(t)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(a, 3);
  EXPECT_EQ(s, "a/b");
  EXPECT_EQ(t, "c");
  EXPECT_EQ(r.after_slash, "d");
  EXPECT_FALSE(r.more_on_line);
  r = in.read({ReadItem::i32(a)});
  EXPECT_EQ(r.after_slash, "");
}

// An unquoted name stops at its slash, so the second line gives only "data".
TEST(FreeReader, FileNamesQuotedAndUnquoted) {
  FreeReader in = reader("'data/x.dat'\ndata/x.dat\n\"my file.dat\"\n");
  std::string name;
  const Strings expected = {"data/x.dat", "data", "my file.dat"};
  for (const std::string& e : expected) {
    ASSERT_TRUE(in.read({ReadItem::text(name, 150)}).ok());
    EXPECT_EQ(name, e);
  }
}

// Items under nulls keep 9. Repeats carry on across lines only while items remain: in "5*1\n8" the
// third item takes a 1 and the 8 is never read. A trailing comma at a line end adds no null, as
// "1,\n2,\n3" shows.
TEST(FreeReader, NullsAndRepeats) {
  struct Case {
    const char* text;
    std::vector<int> values;  // all items start at 9
  };
  const Case cases[] = {
      {"1,,3", {1, 9, 3}},      {",2,3", {9, 2, 3}},   {"1 , , 3", {1, 9, 3}},
      {"3*4", {4, 4, 4}},       {"2*,5", {9, 9, 5}},   {"1 2*", {1, 9, 9}},
      {"2*7\n8", {7, 7, 8}},    {"5*1\n8", {1, 1, 1}}, {",\n,\n,", {9, 9, 9}},
      {"1,\n2,\n3", {1, 2, 3}}, {"2*\n", {9, 9, 9}},  // the request then ends with the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t v[3] = {9, 9, 9};
    FreeReader in = reader(c.text);
    in.read({ReadItem::i32(v[0]), ReadItem::i32(v[1]), ReadItem::i32(v[2])});
    EXPECT_EQ(std::vector<int>(v, v + 3), c.values);
  }
  // Repeats that fill the request discard the rest of their count with the line.
  FreeReader in = reader("5*1\n8\n");
  std::int32_t a = 0, b = 0;
  ASSERT_TRUE(in.read({ReadItem::i32(a), ReadItem::i32(b)}).ok());
  ASSERT_TRUE(in.read({ReadItem::i32(a)}).ok());
  EXPECT_EQ(a, 8);
}

// failed_item is the index of the first item left unfilled: 2 here, and 0 for an empty text.
TEST(FreeReader, EndLeavesUnfilledItems) {
  FreeReader in = reader("1 2\n\n");
  std::int32_t v[3] = {-1, -1, -1};
  const ReadResult r = in.read({ReadItem::i32(v[0]), ReadItem::i32(v[1]), ReadItem::i32(v[2])});
  EXPECT_EQ(r.status, ReadStatus::End);
  EXPECT_EQ(r.failed_item, 2u);
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{1, 2, -1}));

  FreeReader empty = reader("");
  const ReadResult e = empty.read({ReadItem::i32(v[0])});
  EXPECT_EQ(e.status, ReadStatus::End);
  EXPECT_EQ(e.failed_item, 0u);
}

TEST(FreeReader, BadValueLeavesItAndTheRestUnchanged) {
  FreeReader in = reader("1 x 3\n4\n");
  std::int32_t v[3] = {-1, -1, -1};
  const ReadResult r = in.read({ReadItem::i32(v[0]), ReadItem::i32(v[1]), ReadItem::i32(v[2])});
  EXPECT_EQ(r.status, ReadStatus::Bad);
  EXPECT_EQ(r.failed_item, 1u);
  EXPECT_EQ(r.bad_token, "x");
  EXPECT_EQ(in.line_number(), 1);
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{1, -1, -1}));
  ASSERT_TRUE(in.read({ReadItem::i32(v[0])}).ok());  // the next request starts on line 2
  EXPECT_EQ(v[0], 4);
}

// An integer item rejects "2.0", while a real item accepts "2". In the mixed line every item
// before the quoted '2' is stored. bad_token carries the value without its quote mark.
TEST(FreeReader, IntegerAndRealItems) {
  std::int32_t i = -1;
  double x = -1;
  FreeReader in = reader("2.0 2.0\n2 2\n2.0 2\n");
  ReadResult r = in.read({ReadItem::i32(i), ReadItem::real(x)});
  EXPECT_EQ(r.status, ReadStatus::Bad);
  EXPECT_EQ(r.bad_token, "2.0");
  EXPECT_EQ(i, -1);
  ASSERT_TRUE(in.read({ReadItem::i32(i), ReadItem::real(x)}).ok());
  EXPECT_EQ(i, 2);
  EXPECT_EQ(x, 2.0);
  ASSERT_TRUE(in.read({ReadItem::real(x), ReadItem::i32(i)}).ok());

  // One line of each kind, as the ID file and marker lines hold them.
  FreeReader mixed = reader("ANIMAL_000000001 1234567890123 -1 0.5D0 '2'\n");
  std::string id;
  std::int64_t newid = 0;
  std::int8_t code = 0;
  double w = 0;
  r = mixed.read({ReadItem::text(id, 50), ReadItem::i64(newid), ReadItem::i8(code),
                  ReadItem::real(w), ReadItem::i32(i)});
  EXPECT_EQ(r.status, ReadStatus::Bad);  // a quoted value for a number
  EXPECT_EQ(r.failed_item, 4u);
  EXPECT_EQ(r.bad_token, "2");
  EXPECT_EQ(id, "ANIMAL_000000001");
  EXPECT_EQ(newid, 1234567890123);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(w, 0.5);
}

// a drops quoted trailing blanks, b is cut to 5 characters, c and d undouble their own marks, and
// e keeps its leading blanks.
TEST(FreeReader, TextsAreCutAndStoredWithoutPadding) {
  FreeReader in = reader("'abc   ' abcdefgh 'it''s' \"say \"\"hi\"\"\"\t'  lead'\n");
  std::string a, b, c, d, e;
  ASSERT_TRUE(in.read({ReadItem::text(a, 5), ReadItem::text(b, 5), ReadItem::text(c),
                       ReadItem::text(d), ReadItem::text(e, 20)})
                  .ok());
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "abcde");
  EXPECT_EQ(c, "it's");
  EXPECT_EQ(d, "say \"hi\"");
  EXPECT_EQ(e, "  lead");
}

TEST(FreeReader, CrLfAndByteOrderMark) {
  FreeReader in = reader("\xEF\xBB\xBFid1 5\r\n\r\nid2,6 \r\n");
  std::string id;
  std::int32_t v = 0;
  ASSERT_TRUE(in.read({ReadItem::text(id), ReadItem::i32(v)}).ok());
  EXPECT_EQ(id, "id1");
  EXPECT_EQ(v, 5);
  ASSERT_TRUE(in.read({ReadItem::text(id), ReadItem::i32(v)}).ok());
  EXPECT_EQ(id, "id2");
  EXPECT_EQ(v, 6);
  EXPECT_EQ(in.line_number(), 3);
}

// Three texts from four lines, the blank one passed over. rewind sets the line count back to 0 and
// reading starts from "a" again.
TEST(FreeReader, RewindCountsAgain) {
  FreeReader in = reader("a\n\nb\nc\n");
  std::string s;
  long count = 0;
  while (in.read({ReadItem::text(s)}).ok()) ++count;
  EXPECT_EQ(count, 3);
  in.rewind();
  EXPECT_EQ(in.line_number(), 0);
  ASSERT_TRUE(in.read({ReadItem::text(s)}).ok());
  EXPECT_EQ(s, "a");
  EXPECT_EQ(in.line_number(), 1);
}

TEST(FreeReader, EmptyRequestTakesOneLine) {
  FreeReader in = reader("1\n\n2\n");
  std::int32_t a = 0;
  ASSERT_TRUE(in.read(std::span<const ReadItem>()).ok());
  ASSERT_TRUE(in.read(std::span<const ReadItem>()).ok());
  EXPECT_EQ(in.line_number(), 2);
  ASSERT_TRUE(in.read({ReadItem::i32(a)}).ok());
  EXPECT_EQ(a, 2);
  EXPECT_EQ(in.read(std::span<const ReadItem>()).status, ReadStatus::End);
}

// A marker line of 60,000 codes from a file: longer than any small buffer, read into one
// request of int8 items.
TEST(FreeReader, LongMarkerLineFromAFile) {
  // Codes go 2, 1, 0, 1, 0, 1, 0, 2, … (2 at every seventh position). Each 2 has two blanks before
  // it, so runs of blanks separate values too.
  constexpr int kCodes = 60000;
  std::string line = "animal_1";
  for (int k = 0; k < kCodes; ++k) line += k % 7 == 0 ? "  2" : (k % 2 ? " 1" : " 0");
  const std::string path =
      ::testing::TempDir() + std::to_string(::getpid()) + "_" + "free_reader_markers.dat";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string bytes = "# comment line\n" + line + "\r\nanimal_2 5\n";
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);

  FreeReader in(path);
  std::string id;
  std::vector<std::int8_t> codes(kCodes, -9);
  std::vector<ReadItem> items{ReadItem::text(id, 50)};
  for (auto& c : codes) items.push_back(ReadItem::i8(c));
  ASSERT_TRUE(in.read({ReadItem::text(id)}).ok());
  ASSERT_TRUE(in.read(items, FreeReader::Mode::Line).ok());
  EXPECT_EQ(id, "animal_1");
  for (int k = 0; k < kCodes; ++k) ASSERT_EQ(codes[k], k % 7 == 0 ? 2 : k % 2) << k;
  EXPECT_EQ(in.read(items, FreeReader::Mode::Line).status, ReadStatus::Short);
  EXPECT_EQ(id, "animal_2");
  EXPECT_EQ(in.line_number(), 3);
}

}  // namespace
}  // namespace gm
