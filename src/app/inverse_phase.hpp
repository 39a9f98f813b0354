#pragma once
// Cholesky factorisation, log-determinant and inverse of G in its own store, and the inverse files.

#include "app/run_state.hpp"
#include "textio/console.hpp"

namespace gm {

void invert_g(RunState& st, Console& console);

}  // namespace gm
