#include "support/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/error.hpp"

namespace gm {

namespace {

[[noreturn]] void cannot_open(const std::string& path, int err) {
  throw Error(ErrorKind::Io, "cannot open file " + path + ": " + std::strerror(err));
}

// Returns normally only for a regular file.
void require_regular(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return;
  std::string what;
  if (S_ISDIR(mode)) {
    what = std::strerror(EISDIR);  // the words every text input uses for a directory
  } else {
    const char* kind = S_ISFIFO(mode)   ? "a named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    what = std::string("it is ") + kind + ", not a regular file";
  }
  throw Error(ErrorKind::Io, "cannot read file " + path + ": " + what);
}

}  // namespace

std::FILE* open_input(const std::string& path, InputAccess access) {
  if (access == InputAccess::Stream) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) cannot_open(path, errno);
    return f;
  }
  // The type is looked at before the open, so that no device is opened for nothing; it is looked
  // at again on the open descriptor, since the name may have changed in between. O_NONBLOCK keeps
  // the open of a named pipe without a writer from waiting for one.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) cannot_open(path, errno);
  require_regular(path, st.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) cannot_open(path, errno);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    cannot_open(path, err);
  }
  try {
    require_regular(path, st.st_mode);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Reads of a regular file never wait, but the flag is cleared so that the stream is ordinary.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    cannot_open(path, err);
  }
  return f;
}

}  // namespace gm
