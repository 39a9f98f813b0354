#include "support/error.hpp"

#include "support/memory_limit.hpp"

namespace gm {

void throw_allocation_failure(const std::string& name) {
  std::string line = "allocate ";  // appended piece by piece: GCC 12 warns falsely on "a" + s + "b"
  line.append(name).append(" Failed");
  throw Error(ErrorKind::Allocation, line);
}

void throw_allocation_failure(const std::string& name, std::uint64_t bytes) {
  std::string lines = "allocate ";
  lines.append(name).append(" Failed\n").append(name).append(": ").append(memory_figures(bytes));
  throw Error(ErrorKind::Allocation, lines);
}

}  // namespace gm
