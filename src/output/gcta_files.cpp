#include "output/gcta_files.hpp"

#include <bit>
#include <string_view>

#include "linalg/threads.hpp"
#include "support/output_file.hpp"

namespace gm {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the binary GRM files are little-endian; this build writes the host's floats");

// Values per block of rows: a few megabytes of floats, while each block is still worth a thread.
constexpr std::int64_t kBlockValues = std::int64_t{1} << 18;

// Fills the lower-triangle values (row i: columns 0 .. i) of the rows first .. end - 1, packed.
using LowerRows = std::function<void(std::int64_t first, std::int64_t end, float* out)>;

std::int64_t lower_values(std::int64_t first, std::int64_t end) {
  return (end * (end + 1) - first * (first + 1)) / 2;
}

// Writes the lower-triangle rows of range to file, block by block: made on every thread when
// parallel (fill may then be called from several threads at once), else on this thread in row
// order; written in row order either way.
void write_lower_rows(OutputFile& file, RowRange range, bool parallel, const LowerRows& fill) {
  std::vector<std::int64_t> bounds{range.first};
  std::int64_t values = 0;
  for (std::int64_t i = range.first; i < range.end; ++i) {
    values += i + 1;
    if (values >= kBlockValues) {
      bounds.push_back(i + 1);
      values = 0;
    }
  }
  if (bounds.back() != range.end) bounds.push_back(range.end);
  const auto nblocks = static_cast<std::int64_t>(bounds.size()) - 1;
  auto make = [&](std::int64_t b, std::vector<float>& out) {
    const std::int64_t first = bounds[static_cast<std::size_t>(b)];
    const std::int64_t end = bounds[static_cast<std::size_t>(b) + 1];
    out.resize(static_cast<std::size_t>(lower_values(first, end)));
    fill(first, end, out.data());
  };
  auto put = [&](const std::vector<float>& out) {
    file.write_now(
        std::string_view(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(float)));
  };
  if (!parallel) {
    std::vector<float> out;
    for (std::int64_t b = 0; b < nblocks; ++b) {
      make(b, out);
      put(out);
    }
    return;
  }
  std::vector<WorkerSlot<std::vector<float>>> slots(
      static_cast<std::size_t>(block_workers(nblocks)));
  BlockStages stages;
  stages.work = [&](std::int64_t b, int t) { make(b, slots[static_cast<std::size_t>(t)].value); };
  stages.put = [&](std::int64_t, int t) { put(slots[static_cast<std::size_t>(t)].value); };
  run_blocks(nblocks, stages);
}

}  // namespace

std::vector<std::string> write_gcta(const std::string& prefix, const RowFeed& m,
                                    const std::vector<std::string>& fid,
                                    const std::vector<std::string>& iid,
                                    const PairCountRows& counts, const std::string& suffix) {
  const RowRange rows = m.written();
  std::vector<std::string> hashes;
  {
    OutputFile bin(prefix + ".grm.bin" + suffix);
    // A dense matrix is read by every worker; a source of rows only forward, on this thread.
    write_lower_rows(bin, rows, m.dense != nullptr,
                     [&](std::int64_t first, std::int64_t end, float* out) {
                       for (std::int64_t i = first; i < end; ++i) {
                         const double* col = m.symmetric_row(i);
                         for (std::int64_t k = 0; k <= i; ++k) *out++ = static_cast<float>(col[k]);
                       }
                     });
    bin.commit();
    hashes.push_back(bin.content_hash());
  }
  if (counts) {
    OutputFile nbin(prefix + ".grm.N.bin" + suffix);
    write_lower_rows(nbin, rows, true, counts);
    nbin.commit();
    hashes.push_back(nbin.content_hash());
  }
  OutputFile id(prefix + ".grm.id" + suffix);
  for (auto i = static_cast<std::size_t>(rows.first); i < static_cast<std::size_t>(rows.end); ++i) {
    id.buffer() += fid[i];
    id.buffer() += '\t';
    id.buffer() += iid[i];
    id.buffer() += '\n';
    id.flush_if_full();
  }
  id.commit();
  hashes.push_back(id.content_hash());
  return hashes;
}

}  // namespace gm
