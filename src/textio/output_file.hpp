#pragma once
// An output file written safely: the text goes to a temporary file next to the final name and is
// renamed into place only by commit(), once complete and flushed. An interrupted or failed run
// never leaves a truncated file under the final name. Every write and the close are checked; a
// failure (a full disk) throws an Io error naming the file.

#include <cstdio>
#include <string>
#include <string_view>

namespace gm {

class OutputFile {
 public:
  // Creates the temporary file; throws an Io error naming path when it cannot be created.
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary file when commit() was not reached
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The text not yet written. Append to it freely, then call flush_if_full() now and then.
  std::string& buffer() { return buf_; }
  void write(std::string_view text);
  void flush_if_full() {
    if (buf_.size() >= kFlushSize) flush();
  }
  // Writes the rest, closes, and renames the file to its final name.
  void commit();
  const std::string& path() const { return path_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 22;
  void flush();
  [[noreturn]] void fail(const char* what);
  std::string path_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
  std::string buf_;
};

}  // namespace gm
