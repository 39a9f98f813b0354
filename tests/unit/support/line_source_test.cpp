/*
 * Checks that LineSource gives the same lines whether it reads a text held in memory or a file on
 * disk. It must drop a leading byte-order mark and line-end carriage returns, count lines from
 * one, rewind, survive a move and name the file when opening fails. File cases are written to the
 * test temp directory and read through next() until it returns false, checking line_number() after
 * every line. Sizes around and past kMiB test lines that cross blocks.
 */
#include "support/line_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace gm {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string write_file(const std::string& name, const std::string& bytes) {
  // The process id keeps runs of different test processes apart; within one run a name is reused,
  // and "wb" truncates the earlier bytes.
  const std::string path =
      testing::TempDir() + std::to_string(::getpid()) + "_" + "line_source_" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return path;
}

std::vector<std::string> all_lines(LineSource& src) {
  std::vector<std::string> lines;
  std::string_view line;
  while (src.next(line)) {
    lines.emplace_back(line);
    // line_number() equals the count of lines returned so far, so the first line is 1.
    EXPECT_EQ(src.line_number(), static_cast<long>(lines.size()));
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineSource, SplitsLinesOfMemoryTextsAndFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // A carriage return is dropped only right before a line end or at the end of the file, and the
  // mark only as the first three bytes. Two of its bytes alone stay as an ordinary line.
  const Case cases[] = {
      {"empty", "", {}},
      {"one empty line", "\n", {""}},
      {"blank lines count", "a\n\n  \nb\n", {"a", "", "  ", "b"}},
      {"last line without line end", "a\nb", {"a", "b"}},
      {"CRLF", "a b\r\n\r\nc\r\n", {"a b", "", "c"}},
      {"CR only before a line end", "a\rb\r\n", {"a\rb"}},
      {"CR at end of file", "a\r", {"a"}},
      {"byte-order mark", "\xEF\xBB\xBFid 1\nx\n", {"id 1", "x"}},
      {"mark only at the start",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"mark alone", "\xEF\xBB\xBF", {}},
      {"shorter than a mark", "\xEF\xBB", {"\xEF\xBB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineSource text = LineSource::from_text("t.dat", c.bytes);
    EXPECT_EQ(all_lines(text), c.lines);
    LineSource file(write_file("split.dat", c.bytes));
    EXPECT_EQ(all_lines(file), c.lines);
    std::string_view line;
    // Once at the end, a further next() must still return false instead of reading on.
    EXPECT_FALSE(file.next(line));  // stays at the end
  }
}

TEST(LineSource, OpenFailureNamesTheFile) {
  // The directory does not exist, so the open must fail and the message must contain the full
  // path.
  const std::string path = testing::TempDir() + "no_such_dir/missing.dat";
  try {
    LineSource src(path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_NE(std::string(e.what()).find("cannot open file " + path + ": "), std::string::npos)
        << e.what();
  }
}

TEST(LineSource, RewindStartsAgainAtLineOne) {
  // The mark, a CRLF and a last line without a line end, so a rewind must skip the mark again.
  const std::string bytes =
      "\xEF\xBB\xBF"
      "first\nsecond\r\nthird";
  LineSource text = LineSource::from_text("t.dat", bytes);
  LineSource small(write_file("rewind.dat", bytes));
  for (LineSource* src : {&text, &small}) {
    std::string_view line;
    ASSERT_TRUE(src->next(line));
    ASSERT_TRUE(src->next(line));
    src->rewind();
    EXPECT_EQ(src->line_number(), 0);
    EXPECT_EQ(all_lines(*src), (Lines{"first", "second", "third"}));
  }
}

// Many lines over several blocks: every line whole, in order, also after a rewind that has to
// read the file again.
TEST(LineSource, LinesAcrossBlockBoundaries) {
  std::string bytes;
  Lines expected;
  for (int i = 0; bytes.size() < 3 * kMiB; ++i) {
    expected.push_back("line " + std::to_string(i) + std::string(i % 37, 'x'));
    bytes += expected.back() + (i % 2 ? "\r\n" : "\n");
  }
  LineSource src(write_file("blocks.dat", bytes));
  EXPECT_EQ(all_lines(src), expected);
  src.rewind();
  EXPECT_EQ(all_lines(src), expected);
}

// A carriage return at the very end of a block, its line end in the next block.
TEST(LineSource, CarriageReturnSplitFromItsLineEnd) {
  // With len = kMiB - 1 the carriage return is the last byte of the first MiB and its line end the
  // first byte after it; the other two lengths put the pair just before and just after.
  for (std::size_t len : {kMiB - 2, kMiB - 1, kMiB}) {
    SCOPED_TRACE(len);
    LineSource src(write_file("crlf.dat", std::string(len, 'a') + "\r\nnext\r\n"));
    std::string_view line;
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line.size(), len);
    EXPECT_EQ(line.back(), 'a');
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line, "next");
  }
}

TEST(LineSource, LineLongerThanTheBlock) {
  const std::string long_line = std::string(3 * kMiB + 5, 'x') + "end";
  LineSource src(write_file("long.dat", "short\n" + long_line + "\nafter"));
  std::string_view line;
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, long_line);
  EXPECT_EQ(src.line_number(), 2);
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, "after");
  EXPECT_FALSE(src.next(line));
  src.rewind();
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, "short");
}

TEST(LineSource, MovedSourceGoesOn) {
  LineSource a(write_file("move.dat", "1\n2\n"));
  std::string_view line;
  ASSERT_TRUE(a.next(line));
  // The moved-to source goes on from the second line with the same count and name.
  LineSource b(std::move(a));
  ASSERT_TRUE(b.next(line));
  EXPECT_EQ(line, "2");
  EXPECT_EQ(b.line_number(), 2);
  EXPECT_EQ(b.name(),
            testing::TempDir() + std::to_string(::getpid()) + "_" + "line_source_move.dat");
}

}  // namespace
}  // namespace gm
