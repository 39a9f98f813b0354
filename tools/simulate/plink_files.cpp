/*
 * Writes the PLINK binary output: BedRecords keeps one byte record per marker, filled while the
 * marker file is written and then saved after the .bed header. The .bim and .fam text files list
 * the markers and the genotyped animals in the same order as those records.
 */
#include "plink_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "names.hpp"
#include "text_file.hpp"

namespace gm::sim {

// Rounding up gives a whole byte per marker: 10 animals need 3 bytes, and the unused top 4 bits of
// the last byte stay 0.
BedRecords::BedRecords(std::int64_t nanimals, std::int64_t nloci)
    : per_marker_((nanimals + 3) / 4), bytes_(static_cast<std::size_t>(nloci * per_marker_), 0) {}

void BedRecords::write(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw SimError("cannot create " + path + ": " + std::strerror(errno));
  // The .bed header: two magic bytes, then 0x01 for SNP-major records.
  static constexpr unsigned char kMagic[3] = {0x6c, 0x1b, 0x01};
  const bool written = std::fwrite(kMagic, 1, 3, f) == 3 &&
                       std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose runs even after a failed fwrite, so the file is closed before the error is thrown.
  if (std::fclose(f) != 0 || !written) {
    throw SimError("cannot write " + path + ": " + std::strerror(errno));
  }
}

void write_bim_file(const std::string& path, const Options& opt) {
  TextFile file(path);
  for (std::int64_t l = 0; l < opt.markers; ++l) {
    file.text("1\t" + marker_name(opt, l) + "\t0\t");
    // Positions are 1000 apart: marker 0 at 1000, marker 4 at 5000.
    file.integer(1000 * (l + 1));
    file.text("\tA\tG\n");
  }
  file.close();
}

void write_fam_file(const std::string& path, const Options& opt, const Pedigree& ped) {
  TextFile file(path);
  for (const std::int64_t i : ped.genotyped) {
    file.text("1 " + marker_file_id(opt, i) + " 0 0 0 -9\n");
  }
  file.close();
}

}  // namespace gm::sim
