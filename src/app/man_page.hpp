#pragma once
// The manual page gmatrix.1 (roff), made from the usage lines of both programs and the keyword
// table, so that it says what "--help" says.

#include <string>

namespace gm {

std::string man_page();

}  // namespace gm
