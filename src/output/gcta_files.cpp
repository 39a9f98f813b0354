#include "output/gcta_files.hpp"

#include <bit>
#include <cstring>

#include "textio/output_file.hpp"

namespace gm {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the binary GRM files are little-endian; this build writes the host's floats");

void append_floats(std::string& out, const float* v, std::int64_t count) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(count) * sizeof(float));
  std::memcpy(out.data() + at, v, static_cast<std::size_t>(count) * sizeof(float));
}

}  // namespace

std::vector<std::string> write_gcta(const std::string& prefix, const RowFeed& m,
                                    const std::vector<std::string>& fid,
                                    const std::vector<std::string>& iid, const PairCountRow& counts,
                                    const std::string& suffix) {
  const RowRange rows = m.written();
  std::vector<float> row(static_cast<std::size_t>(m.ncols()));
  std::vector<std::string> hashes;
  {
    OutputFile bin(prefix + ".grm.bin" + suffix);
    for (std::int64_t i = rows.first; i < rows.end; ++i) {
      const double* col = m.symmetric_row(i);
      for (std::int64_t k = 0; k <= i; ++k) row[static_cast<std::size_t>(k)] = static_cast<float>(col[k]);
      append_floats(bin.buffer(), row.data(), i + 1);
      bin.flush_if_full();
    }
    bin.commit();
    hashes.push_back(bin.content_hash());
  }
  if (counts) {
    OutputFile nbin(prefix + ".grm.N.bin" + suffix);
    for (std::int64_t i = rows.first; i < rows.end; ++i) {
      counts(i, row.data());
      append_floats(nbin.buffer(), row.data(), i + 1);
      nbin.flush_if_full();
    }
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
