#include "support/output_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "support/error.hpp"
#include "support/file_identity.hpp"
#include "support/temp_registry.hpp"

namespace gm {

namespace {

std::atomic<WriteMode> write_mode{WriteMode::Cached};

// The block of a direct write: a multiple of every logical block size of the disks, and the
// alignment of its address.
constexpr std::size_t kStageSize = std::size_t{1} << 22;
constexpr std::size_t kStageAlignment = 4096;

std::string io_message(const char* what, const std::string& path, int err) {
  return std::string(what) + " output file " + path + ": " + std::strerror(err);
}

// A name no other process can guess: 12 characters of 62 from the kernel's random source (about
// 71 bits), so that nobody can plant a file or a link under it in a shared directory beforehand.
std::string random_suffix() {
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[12];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw Error(ErrorKind::Io, std::string("cannot draw a random name: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += kChars[b % 62];
  return suffix;
}

}  // namespace

void set_write_mode(WriteMode mode) {
  write_mode = mode;
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  const std::optional<std::string> target = follow_links(path_);
  if (!target) throw Error(ErrorKind::Io, io_message("cannot create", path_, ELOOP));
  target_ = *target;
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr) throw Error(ErrorKind::Io, io_message("cannot create", path_, errno));
  } else {
    open_temporary(exists ? static_cast<int>(st.st_mode & 07777) : -1);
  }
  buf_.reserve(kFlushSize + (1 << 16));
}

void OutputFile::open_temporary(int mode) {
  mode_ = mode;
  // Created with O_EXCL (never an existing file, never through a link) under a random name beside
  // the target. A new file is created with 0666 as fopen would, so the umask and the directory's
  // default ACL give it the mode a plain new file gets; a file that replaces one starts with no
  // more permission than that one has and gets its exact bits in commit().
  const mode_t create_mode = mode >= 0 ? static_cast<mode_t>(mode & 0777) : 0666;
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temp_path_ = target_ + ".tmp" + random_suffix();
    // Registered before the file exists, so that a signal never finds it unregistered. Before the
    // open the name is one that no file has (but by a chance of 2^-71), and a signal then unlinks
    // nothing.
    register_temp(temp_path_);
    const int fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          create_mode);
    if (fd < 0) {
      const int err = errno;
      unregister_temp(temp_path_);
      temp_path_.clear();
      if (err == EEXIST) continue;
      throw Error(ErrorKind::Io, io_message("cannot create", path_, err));
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      const int err = errno;
      ::close(fd);
      discard();
      temp_path_.clear();
      throw Error(ErrorKind::Io, io_message("cannot create", path_, err));
    }
    if (write_mode == WriteMode::Direct) {
      void* block = nullptr;
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0 && ::posix_memalign(&block, kStageAlignment, kStageSize) == 0) {
        stage_.reset(static_cast<char*>(block));
        direct_ = ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
      }
    }
    return;
  }
  throw Error(ErrorKind::Io, io_message("cannot create", path_, EEXIST));
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    discard();
  }
}

void OutputFile::discard() {
  if (through()) return;
  std::remove(temp_path_.c_str());
  unregister_temp(temp_path_);
}

void OutputFile::fail(const char* what) {
  const int err = errno;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  discard();
  throw Error(ErrorKind::Io, io_message(what, path_, err));
}

void OutputFile::write(std::string_view text) {
  buf_.append(text);
  flush_if_full();
}

void OutputFile::write_now(std::string_view text) {
  flush();
  put(text);
}

void OutputFile::flush() {
  if (buf_.empty()) return;
  put(buf_);
  buf_.clear();
}

void OutputFile::put(std::string_view text) {
  hash_.update(text);
  if (!stage_) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail("cannot write");
    return;
  }
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), kStageSize - staged_);
    std::memcpy(stage_.get() + staged_, text.data(), take);
    staged_ += take;
    text.remove_prefix(take);
    if (staged_ == kStageSize) write_stage(kStageSize);
  }
}

// Writes the first bytes of the block; a direct write that the file system refuses (EINVAL) is
// made again through the page cache, as is every later one.
void OutputFile::write_stage(std::size_t bytes) {
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::write(::fileno(file_), stage_.get() + done, bytes - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINVAL && direct_) {
      stop_direct();
    } else if (n < 0 && errno != EINTR) {
      fail("cannot write");
    } else if (n == 0) {
      errno = EIO;
      fail("cannot write");
    }
  }
  staged_ = 0;
}

void OutputFile::stop_direct() {
  direct_ = false;
  const int fd = ::fileno(file_);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) != 0) fail("cannot write");
}

void OutputFile::commit() {
  flush();
  if (stage_) {
    // The rest is shorter than a block: it goes through the page cache.
    if (direct_) stop_direct();
    write_stage(staged_);
    stage_.reset();
  }
  if (std::fflush(file_) != 0) fail("cannot write");
  if (mode_ >= 0 && ::fchmod(::fileno(file_), static_cast<mode_t>(mode_)) != 0) {
    fail("cannot set the permissions of");
  }
  const int rc = std::fclose(file_);
  file_ = nullptr;
  if (rc != 0) fail("cannot write");
  if (through()) return;
  if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    throw Error(ErrorKind::Io,
                "cannot move output file into place " + path_ + ": " + std::strerror(err));
  }
  unregister_temp(temp_path_);
}

}  // namespace gm
