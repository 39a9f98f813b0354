#pragma once
// An output file written safely: the text goes to a temporary file next to the final name and is
// renamed into place only by commit(), once complete and flushed. The temporary file is created
// exclusively under a random name (<target>.tmp and 12 random characters), so that a file or a
// link planted in a shared directory is never opened, and it gets the mode a new file would get.
// An interrupted or failed run never leaves a truncated file under the final name, and a run ended
// by SIGINT, SIGTERM or SIGHUP removes the temporary file (support/temp_registry.hpp). Every write
// and the close are checked; a failure (a full disk) throws an Io error naming the file and the
// system's reason, and removes the temporary file.
//
// The name is the user's: a symbolic link is followed and its target written (the temporary file
// stands beside the target), an existing file keeps its permission bits, and a name that is no
// regular file (/dev/null, /dev/stdout, a pipe) is written straight through, since renaming over
// it would replace the device or pipe by a plain file.
//
// Written direct (WriteMode::Direct), the temporary file takes the text in aligned blocks of 4 MiB
// straight to the disk, past the system's page cache (O_DIRECT), and the rest of the text through
// it at commit(): the same bytes, without the fresh pages of the page cache, which cost a fault in
// the host of a virtual machine that hands freed memory back; the run waits for the disk instead.
// A file system that refuses direct writes gets the file through the page cache.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "support/content_hash.hpp"

namespace gm {

enum class WriteMode { Cached, Direct };

// How the temporary files of the OutputFiles created from now on are written: set once by the
// run, from "$DIRECT_WRITE".
void set_write_mode(WriteMode mode);

class OutputFile {
 public:
  // Creates the temporary file (or opens the device); throws an Io error naming path when it
  // cannot be created.
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary file when commit() was not reached
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The text not yet written. Append to it freely, then call flush_if_full() now and then.
  std::string& buffer() { return buf_; }
  void write(std::string_view text);
  // Writes the buffered text and then text, at once: for blocks formatted in buffers of their own.
  void write_now(std::string_view text);
  void flush_if_full() {
    if (buf_.size() >= kFlushSize) flush();
  }
  // Writes the rest, closes, and renames the file to its final name.
  void commit();
  // The content hash of the bytes written so far, hashed on their way out: after commit(), that
  // of the whole file, as `xxhsum -H2` gives it.
  std::string content_hash() const { return hash_.hex(); }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 22;
  bool through() const { return temp_path_.empty(); }
  void open_temporary(int mode);
  void flush();
  void put(std::string_view text);
  void write_stage(std::size_t bytes);
  void stop_direct();
  void discard();
  [[noreturn]] void fail(const char* what);
  std::string path_;       // the name as given, for messages
  std::string target_;     // the file written: path_, or where its symbolic links lead
  std::string temp_path_;  // empty when writing straight through to a file that is not regular
  int mode_ = -1;          // permission bits of the file replaced; -1: a new file
  std::FILE* file_ = nullptr;
  // Direct writes: the aligned block the text is gathered in, staged_ bytes of it filled, and
  // written to file_'s descriptor without file_'s own buffer.
  struct FreeBlock {
    void operator()(char* p) const { std::free(p); }
  };
  bool direct_ = false;  // O_DIRECT is set on file_'s descriptor
  std::unique_ptr<char, FreeBlock> stage_;
  std::size_t staged_ = 0;
  std::string buf_;
  ContentHash hash_;
};

}  // namespace gm
