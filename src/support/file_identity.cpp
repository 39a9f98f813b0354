#include "support/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

namespace gm {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of symbolic links

// The last component followed through its links to where they point, as the output writer
// follows them (a dangling link too), then the existing part of the path through its links
// (weakly_canonical).
fs::path resolve(const std::string& name) {
  const std::optional<std::string> target = follow_links(name);
  std::error_code ec;
  const fs::path p = fs::absolute(target ? *target : name, ec);
  if (ec) return fs::path(name).lexically_normal();
  const fs::path done = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : done;
}

}  // namespace

std::optional<std::string> follow_links(const std::string& name) {
  std::string target = name;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(PATH_MAX, '\0');
    const ssize_t len = ::readlink(target.c_str(), link.data(), link.size());
    if (len < 0) return target;
    link.resize(static_cast<std::size_t>(len));
    const std::size_t slash = target.rfind('/');
    if (!link.empty() && link[0] != '/' && slash != std::string::npos) {
      link.insert(0, target, 0, slash + 1);
    }
    target = std::move(link);
  }
  return std::nullopt;
}

FileIdentity identify_file(const std::string& name) {
  FileIdentity f;
  if (name.empty()) return f;
  f.resolved = resolve(name).string();
  struct stat st {};
  if (::stat(f.resolved.c_str(), &st) == 0) {
    f.exists = true;
    f.regular = S_ISREG(st.st_mode);
    f.directory = S_ISDIR(st.st_mode);
    f.device = st.st_dev;
    f.inode = st.st_ino;
  }
  return f;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.resolved.empty() || b.resolved.empty()) return false;
  if ((a.exists && !a.regular) || (b.exists && !b.regular)) return false;
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

std::optional<WriteFault> write_fault(const FileIdentity& f) {
  if (f.resolved.empty()) return WriteFault{"an empty name", ENOENT};
  if (f.directory) return WriteFault{f.resolved, EISDIR};
  if (f.exists && !f.regular) {
    if (::access(f.resolved.c_str(), W_OK) != 0) return WriteFault{f.resolved, errno};
    return std::nullopt;
  }
  // A new file, or the temporary file that replaces a regular one, is made in the directory.
  const std::string dir = fs::path(f.resolved).parent_path().string();
  const std::string place = "the directory " + dir;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return WriteFault{place, errno};
  if (!S_ISDIR(st.st_mode)) return WriteFault{place, ENOTDIR};
  // access() tells a read-only file system (EROFS) even to root, whom permission bits let pass.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return WriteFault{place, errno};
  return std::nullopt;
}

}  // namespace gm
