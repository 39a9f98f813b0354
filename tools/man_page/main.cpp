// gmatrix-man-page: writes the manual page gmatrix.1 to standard output (run by the build).

#include <cstdio>

#include "app/man_page.hpp"

int main() {
  const std::string page = gm::man_page();
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
