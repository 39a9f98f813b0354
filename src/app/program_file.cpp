/*
 * Compares the started file with /proc/self/exe by device and inode, returning /proc/self/exe only
 * when both name one file.
 */
#include "app/program_file.hpp"

#include <sys/auxv.h>
#include <sys/stat.h>

namespace gm {

std::string program_file() {
  constexpr const char* kSelf = "/proc/self/exe";
  const auto* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (execfn == nullptr) return {};
  struct stat started = {};
  struct stat self = {};
  if (stat(execfn, &started) == 0 && stat(kSelf, &self) == 0 && started.st_dev == self.st_dev &&
      started.st_ino == self.st_ino) {
    return kSelf;
  }
  return execfn;
}

}  // namespace gm
