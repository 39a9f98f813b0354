#pragma once
// Binary GRM files, as GRM software reads them:
//   prefix.grm.bin    float32, little-endian: the lower triangle with the diagonal, row by row
//                     ((1,1), (2,1), (2,2), (3,1), ...), n(n+1)/2 values;
//   prefix.grm.N.bin  the same layout: for each pair the number of markers genotyped in both;
//   prefix.grm.id     "FID<tab>IID" per animal, in G order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linalg/matrix.hpp"
#include "output/row_blocks.hpp"

namespace gm {

// Fills the counts of the rows first .. end - 1 for the columns 0 .. i of each row i, one row
// after the other; called from several threads at once.
using PairCountRows = std::function<void(std::int64_t first, std::int64_t end, float* out)>;

// The rows of m (exactly symmetric) that the feed writes, each read up to its diagonal; counts may
// be empty (no .grm.N.bin). Each file name ends with suffix (a part of a split run writes its rows
// under its own names). Returns the content hash of each file written, in the order above.
// The values are made on every thread, block by block, and written in row order: the files are
// the same whatever the number of threads.
std::vector<std::string> write_gcta(const std::string& prefix, const RowFeed& m,
                                    const std::vector<std::string>& fid,
                                    const std::vector<std::string>& iid,
                                    const PairCountRows& counts, const std::string& suffix = "");

}  // namespace gm
