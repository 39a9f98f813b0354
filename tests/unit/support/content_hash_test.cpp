// The content hashes of the files a run reads and writes: the digits of `xxhsum -H2`, the same
// however the bytes are cut into pieces, and each byte of a file counted exactly once by the
// reader (through its blocks and a rewind) and by the writer (through its buffer and direct
// writes).

#include "support/content_hash.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../scratch_dir.hpp"
#include "support/line_source.hpp"
#include "support/output_file.hpp"

namespace gm {
namespace {

// Lines of varying length, about bytes long: no block boundary falls on a line end by design.
std::string text_of(std::size_t bytes) {
  std::string text;
  for (unsigned k = 0; text.size() < bytes; ++k) {
    text += "ANIM" + std::to_string(k) + std::string(k * 7919 % 97, k % 3 == 0 ? '1' : '0') + "\n";
  }
  return text;
}

TEST(ContentHash, GivesTheDigitsOfXxhsum) {
  // printf '' | xxhsum -H2; printf 'hello\n' | xxhsum -H2
  EXPECT_EQ(content_hash(""), "99aa06d3014798d86001c324468d497f");
  EXPECT_EQ(content_hash("hello\n"), "6bba86c7e069f56d5a10b435f1c8e49c");
}

TEST(ContentHash, PiecesGiveTheHashOfTheWhole) {
  const std::string text = text_of(3 << 20);
  ContentHash pieces;
  for (std::size_t at = 0, size = 1; at < text.size(); at += size, size = size * 3 + 1) {
    pieces.update(std::string_view(text).substr(at, size));
  }
  EXPECT_EQ(pieces.hex(), content_hash(text));
  EXPECT_EQ(pieces.bytes(), static_cast<std::int64_t>(text.size()));
  pieces.reset();
  EXPECT_EQ(pieces.hex(), content_hash(""));
}

class FileHashes : public ::testing::TestWithParam<std::size_t> {
 protected:
  testing_support::ScratchDir scratch_{"gm_content_hash"};
};

// A file held in one block, and one of several blocks read again after a rewind.
TEST_P(FileHashes, LineSourceHashesEveryByteOnce) {
  const std::string text = "\xEF\xBB\xBF" + text_of(GetParam()) + "last line without an end";
  const std::string path = scratch_.write("marker.dat", text);
  LineSource src(path);
  std::string_view line;
  for (int k = 0; k < 1000 && src.next(line); ++k) {
  }
  if (!src.held_text()) {
    EXPECT_THROW(src.digest(), std::logic_error);
  }
  src.rewind();
  while (src.next(line)) {
  }
  const FileDigest id = src.digest();
  EXPECT_EQ(id.path, path);
  EXPECT_EQ(id.size, static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(id.hash, content_hash(text));
}

TEST_P(FileHashes, OutputFileHashesWhatItWrites) {
  const std::string text = text_of(GetParam());
  const std::string path = scratch_.path("gmatrix.txt");
  OutputFile out(path);
  // Through the buffer, straight out, and through the buffer again.
  const std::size_t third = text.size() / 3;
  out.buffer() += text.substr(0, third);
  out.flush_if_full();
  out.write_now(text.substr(third, third));
  out.write(text.substr(2 * third));
  out.commit();
  ASSERT_EQ(testing_support::ScratchDir::read(path), text);
  EXPECT_EQ(out.content_hash(), content_hash(text));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileHashes,
                         ::testing::Values(std::size_t{1000}, std::size_t{5} << 20),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param); });

}  // namespace
}  // namespace gm
