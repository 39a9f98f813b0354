// Buffered text output of the simulator: large blocks, checked writes, exact number texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace gm::sim {

class TextFile {
 public:
  explicit TextFile(std::string path);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Makes room for n more characters; call before a run of put() and raw() writes.
  void reserve(std::size_t n) {
    if (buf_.size() - pos_ < n) make_room(n);
  }
  // Unchecked single character: the caller has reserved room.
  void put(char c) { buf_[pos_++] = c; }
  // Unchecked copy of n characters: the caller has reserved room.
  void raw(const char* s, std::size_t n) {
    std::memcpy(buf_.data() + pos_, s, n);
    pos_ += n;
  }

  void text(std::string_view s);
  void integer(std::int64_t v);
  // v / 10^decimals written with exactly `decimals` digits after the point (v may be negative).
  void fixed_point(std::int64_t v, int decimals);
  void newline() { text("\n"); }

  // Flushes and closes; a write or close failure throws SimError naming the file.
  void close();

  const std::string& path() const { return path_; }

 private:
  void make_room(std::size_t n);
  void flush();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
};

// Texts of whole numbers and of fixed-point values, for callers that build token tables.
std::string integer_text(std::int64_t v);
std::string fixed_point_text(std::int64_t v, int decimals);

}  // namespace gm::sim
