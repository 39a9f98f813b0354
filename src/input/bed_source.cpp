// PLINK 1 binary genotypes: a SNP-major .bed, its .bim (one line per marker, the second column the
// marker name) and its .fam (one line per animal, the second column the animal's ID). Each marker
// is a record of ceil(n/4) bytes after 3 magic bytes, 2 bits per animal, the first animal in the
// lowest bits: 00 two copies of the first .bim allele, 10 one of each, 11 two of the second, 01
// missing. The store gets the count of the second allele, as data type 2 holds it: a marker's
// record becomes its packed column by a byte-table remap of the codes, or, when only some of the
// .fam's animals are used, by gathering the used animals' codes.

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/animal_ids.hpp"
#include "input/genotype_source.hpp"
#include "input/line_items.hpp"
#include "support/error.hpp"
#include "support/input_file.hpp"
#include "support/line_source.hpp"
#include "support/progress.hpp"

namespace gm {

namespace {

constexpr unsigned char kMagic[3] = {0x6c, 0x1b, 0x01};
constexpr std::int64_t kHeaderBytes = 3;

// A .bed byte (four 2-bit codes) as a packed byte of classes: 00 -> 0, 10 -> 1, 11 -> 2,
// 01 -> missing.
constexpr std::array<std::uint8_t, 4> kClassOfCode = {0, GenotypeStore::kPackedMissing, 1, 2};
constexpr std::array<std::uint8_t, 256> kClassByte = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned v = 0;
    for (unsigned q = 0; q < 4; ++q) v |= unsigned{kClassOfCode[(b >> (2 * q)) & 3U]} << (2 * q);
    t[b] = static_cast<std::uint8_t>(v);
  }
  return t;
}();

// The whitespace-separated columns of a line.
std::vector<std::string_view> columns(std::string_view line) {
  std::vector<std::string_view> cols;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    const std::size_t start = k;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
    if (k > start) cols.push_back(line.substr(start, k - start));
  }
  return cols;
}

// The second column of every line of a .bim or .fam (and the first, into first, and the fourth,
// into fourth, when asked); every line must have 6 columns, so the k-th name stands on line k + 1.
// digest gets the file's size and content hash.
std::vector<std::string> second_columns(const std::string& path, const char* layout,
                                        FileDigest& digest,
                                        std::vector<std::string>* first = nullptr,
                                        std::vector<std::string>* fourth = nullptr) {
  LineSource src(path, InputAccess::Seekable);
  std::vector<std::string> names;
  std::string_view line;
  while (src.next(line)) {
    const std::vector<std::string_view> cols = columns(line);
    if (cols.size() != 6) {
      throw Error(ErrorKind::Malformed, line_prefix(src.name(), src.line_number()) +
                                            std::to_string(cols.size()) +
                                            " columns found, 6 expected (" + layout + ")");
    }
    names.emplace_back(cols[1]);
    if (first != nullptr) first->emplace_back(cols[0]);
    if (fourth != nullptr) fourth->emplace_back(cols[3]);
  }
  digest = src.digest();
  return names;
}

// The first entry k whose key an earlier entry j already has, as {k, j}; none when the keys all
// differ. The hash map keeps first occurrences, so j is the line a first-match scan would find.
template <class KeyOf>
std::optional<std::pair<std::size_t, std::size_t>> first_repeat(std::size_t count, KeyOf key_of) {
  std::unordered_map<std::invoke_result_t<KeyOf, std::size_t>, std::size_t> first;
  first.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto [it, added] = first.emplace(key_of(k), k);
    if (!added) return std::pair{k, it->second};
  }
  return std::nullopt;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class BedSource final : public GenotypeSource {
 public:
  // The markers of a read block fill about block_bytes: large reads, a small buffer.
  BedSource(const std::string& bed, const std::string& bim, const std::string& fam,
            std::int64_t block_bytes)
      : bed_(bed), block_bytes_(block_bytes) {
    // The .bed is sized and read by position, so it must be a regular file; so must the .bim and
    // .fam that describe it (second_columns).
    file_.reset(open_input(bed, InputAccess::Seekable));
    markers_ = allocate("mkname", [&] {
      return second_columns(bim,
                            "chromosome, marker name, position in morgans, base-pair "
                            "position, allele 1, allele 2",
                            bim_digest_, &positions_.chromosome, &positions_.position);
    });
    animals_ = allocate("idori", [&] {
      return second_columns(fam, "family ID, animal ID, father, mother, sex, phenotype",
                            fam_digest_, &families_);
    });
    bim_ = bim;
    fam_ = fam;
    allocate("mkname", [&] { check_repeated_markers(); });
    allocate("idori", [&] { check_repeated_animals(); });
    check_header();
    check_size();
  }

  const std::string& name() const override { return bed_; }
  const std::string& animals_file() const override { return fam_; }

  SourceAnimals read_animals() override {
    SourceAnimals a;
    a.idori = animals_;
    a.family = families_;
    a.line.resize(a.idori.size());
    for (std::size_t k = 0; k < a.line.size(); ++k) a.line[k] = static_cast<long>(k + 1);
    return a;
  }

  std::vector<std::string> marker_names() const override { return markers_; }
  MarkerPositions marker_positions() const override { return positions_; }

  void fill(const AnimalIds& ids, const RowLayout& lay, GenotypeStore& store) override {
    const auto n = static_cast<std::int64_t>(animals_.size());
    const auto nloci = static_cast<std::int64_t>(markers_.size());
    if (ids.nanimals0 != n || lay.nvalues != nloci || store.nloci0 != nloci ||
        store.datatype != 2) {
      throw std::logic_error("the genotypes of " + bed_ + " do not fit the store");
    }
    // The .fam line of each row of the store.
    std::vector<std::int64_t> source;
    for (std::int64_t r = 0; r < n; ++r) {
      if (ids.used(r)) source.push_back(r);
    }
    if (static_cast<std::int64_t>(source.size()) != store.nanimals) {
      throw std::logic_error("the genotypes of " + bed_ + " do not fit the store");
    }
    const std::int64_t per_block =
        std::max<std::int64_t>(1, block_bytes_ / std::max(bytes_, std::int64_t{1}));
    std::vector<unsigned char> block;
    allocate("bed block",
             [&] { block.resize(static_cast<std::size_t>(std::min(per_block, nloci) * bytes_)); });
    if (std::fseek(file_.get(), kHeaderBytes, SEEK_SET) != 0) read_failure(0);
    // The header was checked to be the magic bytes.
    bed_hash_.reset();
    bed_hash_.update(kMagic, kHeaderBytes);
    Progress progress("reading genotypes from " + bed_, static_cast<double>(file_size_),
                      Progress::Unit::Bytes);
    for (std::int64_t j0 = 0; j0 < nloci; j0 += per_block) {
      const std::int64_t count = std::min(per_block, nloci - j0);
      const auto want = static_cast<std::size_t>(count * bytes_);
      if (std::fread(block.data(), 1, want, file_.get()) != want) read_failure(j0);
      bed_hash_.update(block.data(), want);
      decode(block.data(), j0, count, source, store);
      progress.update(static_cast<double>(kHeaderBytes + (j0 + count) * bytes_),
                      grouped(j0 + count) + " of " + grouped(nloci) + " markers");
    }
    filled_ = true;
  }

  // The .bed's hash covers its magic bytes and every marker record, read once each.
  std::vector<FileDigest> files_read() const override {
    if (!filled_) throw std::logic_error("the digest of " + bed_ + " asked before it was read");
    return {{bed_, bed_hash_.bytes(), bed_hash_.hex()}, bim_digest_, fam_digest_};
  }

 private:
  // A marker name links the marker to its map line and its allele frequency: two markers of one
  // name would share them.
  void check_repeated_markers() const {
    const auto repeat =
        first_repeat(markers_.size(), [&](std::size_t k) { return std::string_view(markers_[k]); });
    if (!repeat) return;
    const auto [k, j] = *repeat;
    throw Error(ErrorKind::Malformed, line_prefix(bim_, static_cast<long>(k + 1)) + "marker " +
                                          quoted(markers_[k]) + " is also on line " +
                                          std::to_string(j + 1) +
                                          "; each marker must have a name of its own");
  }

  // PLINK names an animal by its family and animal IDs together; one animal on two lines would
  // give G two rows of the same animal.
  void check_repeated_animals() const {
    const auto repeat = first_repeat(animals_.size(), [&](std::size_t k) {
      return families_[k] + '\t' + animals_[k];  // a column holds no tab
    });
    if (!repeat) return;
    const auto [k, j] = *repeat;
    throw Error(ErrorKind::Malformed,
                line_prefix(fam_, static_cast<long>(k + 1)) + "animal " + quoted(animals_[k]) +
                    " of family " + quoted(families_[k]) + " is also on line " +
                    std::to_string(j + 1) + "; each genotyped animal must have one line");
  }

  void check_header() {
    unsigned char head[3] = {0, 0, 0};
    const std::size_t got = std::fread(head, 1, 3, file_.get());
    if (got == 3 && head[0] == kMagic[0] && head[1] == kMagic[1] && head[2] == 0x00) {
      throw Error(ErrorKind::Malformed,
                  bed_ +
                      ": the .bed holds its genotypes animal by animal (sample-major); only "
                      "the SNP-major layout is read; rewrite it with plink --make-bed");
    }
    if (got != 3 || std::memcmp(head, kMagic, 3) != 0) {
      throw Error(ErrorKind::Malformed,
                  bed_ + ": not a PLINK .bed file; its first bytes must be 0x6c 0x1b 0x01");
    }
  }

  void check_size() {
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) read_failure(0);
    file_size_ = std::ftell(file_.get());
    bytes_ = (static_cast<std::int64_t>(animals_.size()) + 3) / 4;
    const auto nloci = static_cast<std::int64_t>(markers_.size());
    const std::int64_t expected = kHeaderBytes + nloci * bytes_;
    if (file_size_ != expected) {
      throw Error(ErrorKind::Malformed,
                  bed_ + ": the file has " + grouped(file_size_) + " bytes, " + grouped(expected) +
                      " expected (3 + " + grouped(nloci) + " markers of " + bim_ + " x " +
                      grouped(bytes_) + " bytes for " + grouped(std::int64_t(animals_.size())) +
                      " animals of " + fam_ + "); the three files must belong together");
    }
  }

  [[noreturn]] void read_failure(std::int64_t marker) const {
    const std::string which = static_cast<std::size_t>(marker) < markers_.size()
                                  ? " at marker " + markers_[static_cast<std::size_t>(marker)]
                                  : std::string();
    throw Error(ErrorKind::Io,
                "cannot read " + bed_ + which + " (the file changed while it was read?)");
  }

  // Markers j0 .. j0+count-1, one record of bytes_ each in block, into their packed columns.
  // With every animal used a record is remapped byte by byte (the bits past the last animal
  // cleared); else each used animal's code is gathered from its place in the record.
  void decode(const unsigned char* block, std::int64_t j0, std::int64_t count,
              const std::vector<std::int64_t>& source, GenotypeStore& store) const {
    const auto n = static_cast<std::int64_t>(animals_.size());
    const auto used = static_cast<std::int64_t>(source.size());
    const bool all = used == n;
    const auto last_mask = static_cast<std::uint8_t>(n % 4 == 0 ? 0xFF : (1U << (2 * (n % 4))) - 1);
#pragma omp parallel for schedule(static)
    for (std::int64_t t = 0; t < count; ++t) {
      const unsigned char* rec = block + t * bytes_;
      std::uint8_t* col = store.column(static_cast<std::int32_t>(j0 + t));
      if (all) {
        for (std::int64_t b = 0; b < bytes_; ++b) col[b] = kClassByte[rec[b]];
        if (bytes_ > 0) col[bytes_ - 1] &= last_mask;
        continue;
      }
      unsigned byte = 0;
      std::int64_t k = 0;
      for (; k < used; ++k) {
        const std::int64_t r = source[static_cast<std::size_t>(k)];
        byte |= unsigned{kClassOfCode[(rec[r >> 2] >> (2 * (r & 3))) & 3U]} << (2 * (k & 3));
        if ((k & 3) == 3) {
          col[k >> 2] = static_cast<std::uint8_t>(byte);
          byte = 0;
        }
      }
      if ((k & 3) != 0) col[k >> 2] = static_cast<std::uint8_t>(byte);
    }
  }

  std::string bed_;
  std::int64_t block_bytes_;
  std::string bim_;
  MarkerPositions positions_;  // the .bim's chromosome and base-pair position of each marker
  std::string fam_;
  File file_;
  std::vector<std::string> markers_;
  std::vector<std::string> animals_;
  std::vector<std::string> families_;  // the .fam's first column (FID)
  std::int64_t bytes_ = 0;             // bytes of one marker record
  std::int64_t file_size_ = 0;
  ContentHash bed_hash_;  // of the .bed's bytes, as fill() reads them
  bool filled_ = false;
  FileDigest bim_digest_;
  FileDigest fam_digest_;
};

}  // namespace

std::unique_ptr<GenotypeSource> open_bed_source(const std::string& bed, const std::string& bim,
                                                const std::string& fam, std::int64_t block_bytes) {
  return std::make_unique<BedSource>(bed, bim, fam, block_bytes);
}

}  // namespace gm
