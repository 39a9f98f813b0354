#pragma once
// What a file name stands for, so that two names of one file are told before either is written:
// the name made absolute with every symbolic link followed as far as the links exist (the rest
// taken as written, "." and ".." removed), and the device and inode of the file when it exists.
// The resolved name is the file an output writer replaces (support/output_file.hpp follows links
// too), so a dangling link counts as the file it points to.

#include <sys/types.h>

#include <optional>
#include <string>

namespace gm {

struct FileIdentity {
  std::string resolved;  // absolute, normalised, links followed; empty for an empty name
  bool exists = false;
  bool regular = false;    // an existing regular file
  bool directory = false;  // an existing directory
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity identify_file(const std::string& name);

// The file a chain of symbolic links at name ends at (which need not exist yet); name itself when
// it is no link. A relative link is taken from the directory of the link. Nothing when the chain
// is longer than the kernel allows (a loop).
std::optional<std::string> follow_links(const std::string& name);

// Whether a and b are one file that writing either would replace: one existing regular file
// (the same device and inode, also through a hard link) or one resolved name of a file not there
// yet. An empty name is no file. A device, a pipe or any other file that is not regular is written
// straight through, not replaced: two names of /dev/null are no clash.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// Why no file can be written under f: where it fails (f's directory, or f itself when it exists
// but is no regular file) and the system's error number.
struct WriteFault {
  std::string place;  // "the directory /abs/dir" or "/abs/name"
  int err = 0;
};
// Nothing when a writer can make f: a new file or one that replaces a regular file needs its
// directory to exist and be writable; a device or pipe must be writable itself; a directory can
// never be written as a file.
std::optional<WriteFault> write_fault(const FileIdentity& f);

}  // namespace gm
