#include "textio/error.hpp"

namespace gm {

void throw_allocation_failure(const std::string& name) {
  std::string line = "allocate ";  // appended piece by piece: GCC 12 warns falsely on "a" + s + "b"
  line.append(name).append(" Failed");
  throw Error(ErrorKind::Allocation, line);
}

}  // namespace gm
