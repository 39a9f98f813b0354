#pragma once
// The content hash of a byte stream: XXH3 128-bit (libxxhash), fed as the bytes pass, written as
// the 32 lower-case hex digits that `xxhsum -H2` prints for the same bytes. Files read and
// written carry it so that a split run can tell which inputs made a part and whether a part file
// is the one its run wrote.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gm {

class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(ContentHash&&) noexcept;
  ContentHash& operator=(ContentHash&&) noexcept;
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Back to the hash of no bytes.
  void reset();
  // The hash of every byte given since the start or the last reset.
  std::string hex() const;
  std::int64_t bytes() const { return bytes_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::int64_t bytes_ = 0;
};

// The hash of one piece of text at once.
std::string content_hash(std::string_view bytes);

// An input file as a run read it: its name, its size in bytes and the hash of those bytes.
struct FileDigest {
  std::string path;
  std::int64_t size = 0;
  std::string hash;
};

}  // namespace gm
