#pragma once
// The pedigree file and the numerator relationship matrix A: the dense A of all pedigree animals
// (tabular method, needed only to write the A file) and A11, the block of the used genotyped
// animals, which is computed without the dense A when no A file is asked for.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linalg/matrix.hpp"
#include "pedigree/relationship_window.hpp"
#include "support/line_source.hpp"

namespace gm {

// Pedigree lines in file order: animal, sire, dam as new IDs; 0 or an ID that is no line's animal
// means an unknown parent.
struct Pedigree {
  std::vector<std::int64_t> animal, sire, dam;
  std::vector<std::string> warnings;  // repeated lines, for the log
  std::int32_t npdg() const { return static_cast<std::int32_t>(animal.size()); }
};

// Reads the pedigree file. A line that is not three integers, or whose animal ID is 0, is a
// Malformed error naming the file and line; an animal that is its own ancestor is rejected naming
// an animal of the loop; an animal listed twice with other parents is rejected naming both lines
// (the same line twice is only noted in warnings).
// An animal whose sire and dam are one animal of the pedigree is noted in warnings too. An empty
// field of a comma-separated line is an unknown parent. With header, the first line (the names of
// the columns) is passed over.
// digest, when given, gets the file's size and content hash.
Pedigree read_pedigree(const std::string& path, FileDigest* digest = nullptr, bool header = false);
// The same from a line source (the file itself, or text in tests and fuzz targets).
Pedigree read_pedigree(LineSource src, bool header = false);

// Dense A (npdg x npdg) in pedigree line order. A parent listed after its offspring is still its
// parent: A is computed as if the pedigree were sorted parents first.
Matrix dense_a(const Pedigree& ped);

// A11 (n x n, used-animal order) taken from the dense A. A used animal that is not in the pedigree
// is an unrelated founder: 1.0 on its diagonal, 0.0 elsewhere.
Matrix a11_from_dense(const Matrix& a, const Pedigree& ped,
                      const std::vector<std::int64_t>& idused);

// The same A11 without the dense A, in memory of order npdg + n^2 (indirect method restricted to
// the ancestors of the genotyped animals).
Matrix a11_indirect(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                    std::int64_t window_bytes = kWindowBudget);

// The columns cols (used-animal indices) of the same A11, one at a time: take(k, column) receives
// A11(., k) as n values, in no particular order of k. Memory of order npdg + n times a block
// width, so that a process of a distributed run makes only the columns it holds. Where the
// relationships among the live animals of the ancestry fit in window_bytes, they give all of A11
// in one pass (relationship_window.hpp); 0 always takes the sweeps.
void a11_columns(const Pedigree& ped, const std::vector<std::int64_t>& idused,
                 const std::vector<std::int64_t>& cols,
                 const std::function<void(std::int64_t, const double*)>& take,
                 std::int64_t window_bytes = kWindowBudget);

// The rows (indices into idused) of the used animals that are not in the pedigree.
std::vector<std::size_t> rows_missing_from_pedigree(const Pedigree& ped,
                                                    const std::vector<std::int64_t>& idused);
// Number of used animals that are not in the pedigree.
std::int64_t count_missing_from_pedigree(const Pedigree& ped,
                                         const std::vector<std::int64_t>& idused);

}  // namespace gm
