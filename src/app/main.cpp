// gmatrix: genomic relationship matrix G, its inverse and log-determinant, from the SNP genotypes
// of a set of animals. Configured by "par.dat" in the working directory; takes no arguments.

#include <new>

#include "app/driver.hpp"
#include "linalg/blas_workspace.hpp"
#include "textio/console.hpp"
#include "textio/error.hpp"

int main() {
  gm::Console console;
  try {
    gm::run(console);
    return gm::end_of_run(0);
  } catch (const gm::Error& e) {
    console.error(e.what());
  } catch (const std::bad_alloc&) {
    console.error("out of memory");
  } catch (const std::exception& e) {
    console.error(e.what());
  }
  return gm::end_of_run(1);
}
