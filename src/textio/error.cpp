#include "textio/error.hpp"

namespace gm {

void throw_allocation_failure(const std::string& name) {
  throw Error(ErrorKind::Allocation, "allocate " + name + " Failed");
}

}  // namespace gm
