#pragma once
// Lines of a text file, read in large blocks. A carriage return before a line end and a byte-order
// mark at the start of the file are dropped, so files made on other systems read the same.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "support/content_hash.hpp"
#include "support/input_file.hpp"

namespace gm {

class LineSource {
 public:
  // Opens path for reading; throws an Io error naming the file when it cannot be opened, or (with
  // Seekable, for a reader that rewinds or reads by position) when it is not a regular file.
  explicit LineSource(std::string path, InputAccess access = InputAccess::Stream);
  // Serves the lines of text held in memory; name is used in messages (tests, small inputs).
  static LineSource from_text(std::string name, std::string text);
  ~LineSource();
  LineSource(LineSource&& other) noexcept;
  LineSource& operator=(LineSource&&) = delete;
  LineSource(const LineSource&) = delete;

  // The next line without its end; false at the end of the file. The view stays valid until the
  // next call of next() or rewind().
  bool next(std::string_view& line);
  // Back to the first line.
  void rewind();
  // 1-based number of the line last returned by next() (0 before the first).
  long line_number() const { return line_no_; }
  // Byte offset in the file of the start of the line last returned by next().
  long long line_offset() const { return line_start_; }
  const std::string& name() const { return name_; }

  // The whole text when the file fitted one block and is held in memory (every small input, and
  // every in-memory text), as read; empty while a larger file is being read in blocks. A held file
  // is never read again.
  std::optional<std::string_view> held_text() const;
  // Reads up to size bytes of the file from byte offset into dst and returns the count, fewer only
  // at the end of the file. It does not move the lines read by next(), and threads may call it at
  // the same time; an error is an Io error naming the file.
  std::size_t read_at(long long offset, char* dst, std::size_t size) const;
  // The file's name, size and content hash, from the bytes next() read on its way to the end of
  // the file (hashed as they are read, so the file is not read again). Only once every byte has
  // been read (next() has returned false, or the whole file is held); a logic error before.
  FileDigest digest() const;

 private:
  LineSource() = default;
  bool fill();
  void skip_bom();
  std::string name_;
  std::FILE* file_ = nullptr;
  std::string buf_;      // holds the bytes [0, end_); its size is the block capacity
  std::size_t pos_ = 0;  // start of the next line in buf_
  std::size_t end_ = 0;  // end of the bytes read so far
  long long base_ = 0;   // file offset of buf_[0]; 0 while the first block is still held
  bool eof_ = false;
  long line_no_ = 0;
  long long line_start_ = 0;
  ContentHash hash_;  // of the bytes read from the start of the file
};

}  // namespace gm
