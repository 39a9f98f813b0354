#pragma once
// Opening an input file for reading. A reader that goes through its file once, from start to end,
// takes whatever the name gives (a pipe, a device, process substitution). A reader that needs the
// file's size, reads it by position or opens it more than once must have a regular file: anything
// else is refused, naming what it is, before a byte is read, and a named pipe without a writer
// cannot block the open.

#include <cstdio>
#include <string>

namespace gm {

enum class InputAccess {
  Stream,    // read once, start to end: any readable file
  Seekable,  // sized, read by position or more than once: a regular file only
};

// Opens path for binary reading. A name that cannot be opened is an Io error "cannot open file
// <path>: <reason>"; with Seekable, a name that is not a regular file is an Io error "cannot read
// file <path>: <what it is>" (a directory: "Is a directory", as a read of one says).
std::FILE* open_input(const std::string& path, InputAccess access);

}  // namespace gm
