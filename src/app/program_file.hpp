#pragma once
// The file of the running program, for the restart for passive waiting (app/thread_wait.hpp) and
// the identity of the build (app/build_identity.hpp).

#include <string>

namespace gm {

// "/proc/self/exe" when that is the program: the file the kernel was asked to start
// (AT_EXECFN). Otherwise the name the program was started by: a loader named on the command line
// ("ld-linux-x86-64.so.2 gmatrix") sets AT_EXECFN to the program's name, and under valgrind it is
// the program's too, while /proc/self/exe is the loader or valgrind's tool. Empty when there is
// no such name.
std::string program_file();

}  // namespace gm
