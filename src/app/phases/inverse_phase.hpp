#pragma once
// Cholesky factorisation, log-determinant and inverse of G in its own store (in the run's layout),
// the log-determinant file and the inverse files.

#include <cstdint>
#include <vector>

#include "app/layouts/g_layout.hpp"
#include "app/run_state.hpp"
#include "support/console.hpp"

namespace gm {

void inverse_phase(RunState& st, GLayout& layout, Console& console);

// The error of a G that is not positive definite: the factorisation failed at row k (from 1) of
// the animals idnum.
[[noreturn]] void not_positive_definite(const std::vector<std::int64_t>& idnum, int k);

// The error of a factorised G whose smallest eigenvalue (smallest_eigenvalue_bound) lies below
// singular_limit for its n animals and the mean of its diagonal before the factorisation.
void check_singular(double eigenvalue, std::int64_t n, double mean_diagonal);

}  // namespace gm
