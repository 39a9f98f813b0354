#pragma once
// The inverse of the numerator relationship matrix A, sparse, by Henderson's rules with
// inbreeding: with A = T D T', A-inverse = sum over animals i of v_i v_i' / d_i, where
// v_i = e_i - e_s / 2 - e_d / 2 over the known parents s, d of i and d_i is the Mendelian
// sampling variance of i (1 with no known parent, 3/4 - F_p / 4 with one, 1/2 - (F_s + F_d) / 4
// with two). Each animal adds at most six elements to the lower triangle, so the matrix and the
// work to make it are of the order of the number of animals.

#include <cstdint>
#include <vector>

#include "linalg/sparse_lower.hpp"
#include "pedigree/inbreeding.hpp"
#include "pedigree/pedigree.hpp"

namespace gm {

// The live window's budget for the inbreeding of the parents (inbreeding.hpp): 1 GB, which the
// window's triangle layout fits for as many live parents as a square of 2 GB (nothing else is
// held while it runs, and the sweeps that it spares cost minutes in a deep pedigree of a million
// animals).
constexpr std::int64_t kAInverseWindowBudget = std::int64_t{1} << 30;

struct AInverse {
  SparseLower lower;      // the lower triangle of A-inverse, no element exactly 0
  std::vector<double> d;  // the Mendelian sampling variance of each animal
  // log det A = sum of log d_i (det T = 1): the log-determinant of A, that of A-inverse negated.
  double logdet_a() const { return static_cast<double>(logdet_a_extended()); }
  // The same summed and returned in extended precision, for sums that go on (a million terms,
  // most of them the same few values, would lose digits in a double sum).
  long double logdet_a_extended() const;
};

// A-inverse of animals 0 .. n - 1 whose parents are sire[i] and dam[i] (-1 when unknown), in any
// order (a parent may come after its offspring; the inbreeding step is fastest when the numbering
// is parents first, or nearly). A parent that is its own ancestor is a std::invalid_argument (the
// pedigree reader rejects such pedigrees before). threads = 0 takes the run's count; the result
// does not depend on it. A variance of 0 (parents so inbred that F rounds to 1) is not checked
// here: its elements are infinite.
AInverse ainverse(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
                  unsigned threads = 0, std::int64_t window_bytes = kAInverseWindowBudget);
// The same from the Mendelian sampling variances d, known already.
AInverse ainverse_of_variances(const std::vector<std::int32_t>& sire,
                               const std::vector<std::int32_t>& dam, std::vector<double> d);

// A-inverse of every animal of the pedigree (the first line of an animal that is listed twice;
// a parent that is 0 or no line's animal is unknown), rows and columns in ascending order of the
// animals' IDs: row r is the animal ids[r]. An animal whose Mendelian sampling variance is 0
// (A singular) is a Degenerate error naming it.
struct PedigreeAInverse {
  std::vector<std::int64_t> ids;
  AInverse ainv;
};
// window_bytes and counts as for inbreeding_coefficients (of the parents).
PedigreeAInverse pedigree_ainverse(const Pedigree& ped, unsigned threads = 0,
                                   std::int64_t window_bytes = kAInverseWindowBudget,
                                   InbreedingCounts* counts = nullptr);

}  // namespace gm
