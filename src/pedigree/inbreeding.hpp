#pragma once
// Inbreeding coefficients and the Mendelian sampling variances D of the decomposition A = T D T',
// for a pedigree numbered parents first.

#include <cstdint>
#include <vector>

#include "pedigree/relationship_window.hpp"

namespace gm {

// cheaper: the live window (relationship_window.hpp) where its square fits in the window budget
// (kWindowBudget unless the caller gives its own), else
// by_depth. by_depth: for the matings of each depth the cheaper of sweeps and walks by a sampled
// count of ancestors. The others take one method throughout (for tests and benchmarks).
enum class InbreedingMethod { cheaper, window, by_depth, sweeps, walks };

// How many distinct matings each method served.
struct InbreedingCounts {
  std::int64_t swept = 0;         // indirect sweeps
  std::int64_t walked = 0;        // walks of Meuwissen and Luo
  std::int64_t windowed = 0;      // animals of the live window
  std::int64_t window_bytes = 0;  // the square of the live window, used or not (cheaper only)
};

// sire[i] and dam[i] are numbers below i, or -1 when unknown. Returns F of every animal (0.0 when
// a parent is unknown). threads = 0 takes the run's count (thread_count()); the result does not
// depend on it. window_bytes is the budget of the live window's square for `cheaper`.
std::vector<double> inbreeding_coefficients(const std::vector<std::int32_t>& sire,
                                            const std::vector<std::int32_t>& dam,
                                            unsigned threads = 0,
                                            InbreedingCounts* counts = nullptr,
                                            InbreedingMethod method = InbreedingMethod::cheaper,
                                            std::int64_t window_bytes = kWindowBudget);

// D from F: 1.0 for an animal with no known parent, 0.75 - 0.25 F(p) with one known parent p,
// 0.5 - 0.25 (F(s) + F(d)) with both.
std::vector<double> mendelian_variances(const std::vector<std::int32_t>& sire,
                                        const std::vector<std::int32_t>& dam, unsigned threads = 0);

}  // namespace gm
