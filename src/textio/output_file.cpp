/*
 * Gathers text in memory, writes it to a temporary file named after the target and the process id,
 * and renames that file onto the target in commit(). A failed write, close or rename removes the
 * temporary file and throws an Io error.
 */
#include "textio/output_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textio/error.hpp"

namespace gm {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  temp_path_ = path_ + ".tmp" + std::to_string(::getpid());
  file_ = std::fopen(temp_path_.c_str(), "wb");
  if (file_ == nullptr) {
    throw Error(ErrorKind::Io, "cannot create output file " + path_ + ": " + std::strerror(errno));
  }
  // Room for the flush threshold (4 MiB) plus 64 KiB, so text appended up to 64 KiB past the
  // threshold fits without reallocating.
  buf_.reserve(kFlushSize + (1 << 16));
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(temp_path_.c_str());
  }
}

void OutputFile::fail(const char* what) {
  // errno is read before fclose and remove, which may overwrite it.
  const std::string reason = std::strerror(errno);
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_path_.c_str());
  throw Error(ErrorKind::Io, std::string(what) + " output file " + path_ + ": " + reason);
}

void OutputFile::write(std::string_view text) {
  buf_.append(text);
  flush_if_full();
}

void OutputFile::flush() {
  if (buf_.empty()) return;
  errno = 0;
  if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) fail("cannot write");
  buf_.clear();
}

void OutputFile::commit() {
  flush();
  if (std::fflush(file_) != 0) fail("cannot write");
  const int rc = std::fclose(file_);
  // Null from here on, so the destructor neither closes the file again nor removes the temporary
  // file.
  file_ = nullptr;
  if (rc != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temp_path_.c_str());
    throw Error(ErrorKind::Io, "cannot write output file " + path_ + ": " + reason);
  }
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temp_path_.c_str());
    throw Error(ErrorKind::Io, "cannot move output file into place " + path_ + ": " + reason);
  }
}

}  // namespace gm
