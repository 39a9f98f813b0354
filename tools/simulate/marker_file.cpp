#include "marker_file.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "names.hpp"
#include "random.hpp"
#include "text_file.hpp"

namespace gm::sim {

namespace {

// A short token kept by value, so the hot loop copies bytes without touching the heap.
struct Token {
  std::array<char, 24> chars{};
  std::size_t size = 0;
  explicit Token(const std::string& s = "") : size(s.size()) {
    std::copy(s.begin(), s.end(), chars.begin());
  }
};

// Data type 1: the two allele codes of each marker, a random pair from {1, 2, 3, 4}. Allele 2
// (bit 1 of a haplotype) takes the larger code, the allele whose frequency the program reports.
std::vector<std::array<char, 2>> allele_codes(const Options& opt) {
  static constexpr std::array<std::array<char, 2>, 6> kPairs = {
      {{'1', '2'}, {'1', '3'}, {'1', '4'}, {'2', '3'}, {'2', '4'}, {'3', '4'}}};
  Rng rng(opt.seed, Stream::alleles);
  std::vector<std::array<char, 2>> codes(static_cast<std::size_t>(opt.markers));
  for (auto& c : codes) c = kPairs[rng.below(kPairs.size())];
  return codes;
}

// The ID and the skipped fields of one line; in the fixed layout padded with blanks to the
// common width, whose last position is a blank that marks where the codes start.
std::string line_head(const Options& opt, const Pedigree& ped, std::int64_t index, char sep) {
  std::string head = marker_file_id(opt, index);
  const std::int64_t gen = ped.animals[static_cast<std::size_t>(index)].generation;
  for (std::int64_t k = 0; k < opt.nskip; ++k) {
    head += sep;
    head += skip_field(index, gen, k);
  }
  return head;
}

// Writes v / 1000 with three decimals into out; returns the length.
std::size_t thousandths(std::int64_t v, char* out) {
  std::size_t n = 0;
  if (v < 0) {
    out[n++] = '-';
    v = -v;
  }
  char tmp[24];
  std::size_t k = 0;
  std::int64_t whole = v / 1000;
  do {
    tmp[k++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (k > 0) out[n++] = tmp[--k];
  const auto frac = static_cast<int>(v % 1000);
  out[n++] = '.';
  out[n++] = static_cast<char>('0' + frac / 100);
  out[n++] = static_cast<char>('0' + frac / 10 % 10);
  out[n++] = static_cast<char>('0' + frac % 10);
  return n;
}

// Longest text of one marker: two allele codes with their separators, or a separator and a value
// such as -128.499.
constexpr std::size_t kMaxPerMarker = 16;

class LineWriter {
 public:
  LineWriter(const Options& opt, TextFile& file)
      : opt_(opt),
        file_(file),
        delimited_(writes_delimited(opt)),
        sep_(opt.commas ? ',' : ' '),
        missing_rng_(opt.seed, Stream::missing),
        dosage_rng_(opt.seed, Stream::dosages),
        missing_threshold_(Rng::threshold32(opt.missing)),
        dosage_threshold_(Rng::threshold32(opt.dosage)),
        missing_token_(integer_text(opt.misscode)) {
    if (opt.datatype == 1) codes_ = allele_codes(opt);
    for (int g = 0; g < 3; ++g) {
      genotype_tokens_[g] = Token(integer_text(opt.a1a1code + g));
      whole_tokens_[g] = Token(fixed_point_text(1000 * (opt.a1a1code + g), 3));
    }
  }

  void write(const std::string& head, const std::uint64_t* pat, const std::uint64_t* mat,
             BedRecords* bed, std::int64_t row) {
    const auto nloci = static_cast<std::size_t>(opt_.markers);
    file_.reserve(head.size() + 1 + nloci * kMaxPerMarker);
    file_.raw(head.data(), head.size());
    for (std::size_t l = 0; l < nloci; ++l) {
      const unsigned a = (pat[l >> 6] >> (l & 63)) & 1U;
      const unsigned b = (mat[l >> 6] >> (l & 63)) & 1U;
      const bool missing = missing_threshold_ != 0 && missing_rng_.next32() < missing_threshold_;
      if (delimited_) file_.put(sep_);
      if (bed != nullptr) bed->set(row, static_cast<std::int64_t>(l), missing ? -1 : int(a + b));
      switch (opt_.datatype) {
        case 1:
          alleles(l, a, b, missing);
          break;
        case 2:
          token(missing ? missing_token_ : genotype_tokens_[a + b]);
          break;
        default:
          expected(a + b, missing);
          break;
      }
    }
    file_.put('\n');
  }

 private:
  void token(const Token& t) { file_.raw(t.chars.data(), t.size); }

  // Alleles in haplotype order (sire's first), so heterozygotes appear both ways round; a missing
  // genotype has both alleles 0.
  void alleles(std::size_t l, unsigned a, unsigned b, bool missing) {
    const auto& c = codes_[l];
    file_.put(missing ? '0' : c[a]);
    if (delimited_) file_.put(sep_);
    file_.put(missing ? '0' : c[b]);
  }

  // An expected genotype: the true count of allele 2, or, for a share of values, that count moved
  // by 0.001 to 0.499 towards a neighbouring genotype, as imputed dosages are.
  void expected(unsigned g, bool missing) {
    if (missing) {
      token(missing_token_);
      return;
    }
    if (dosage_threshold_ == 0 || dosage_rng_.next32() >= dosage_threshold_) {
      token(whole_tokens_[g]);
      return;
    }
    auto shift = static_cast<std::int64_t>(1 + dosage_rng_.below(499));
    const bool down = g == 2 || (g == 1 && (dosage_rng_.next() & 1U) != 0);
    if (down) shift = -shift;
    char text[32];
    const std::size_t n =
        thousandths(1000 * (opt_.a1a1code + static_cast<std::int64_t>(g)) + shift, text);
    file_.raw(text, n);
  }

  const Options& opt_;
  TextFile& file_;
  bool delimited_;
  char sep_;
  Rng missing_rng_;
  Rng dosage_rng_;
  std::uint64_t missing_threshold_;
  std::uint64_t dosage_threshold_;
  Token missing_token_;
  std::array<Token, 3> genotype_tokens_;
  std::array<Token, 3> whole_tokens_;
  std::vector<std::array<char, 2>> codes_;
};

}  // namespace

void write_marker_file(const std::string& path, const Options& opt, const Pedigree& ped,
                       const Genomes& genomes, BedRecords* bed) {
  const bool delimited = writes_delimited(opt);
  const char sep = opt.commas ? ',' : ' ';

  std::size_t width = 0;  // fixed layout: width of the ID field
  if (!delimited) {
    for (const std::int64_t i : ped.genotyped)
      width = std::max(width, line_head(opt, ped, i, ' ').size());
    width = std::max(width + 1, static_cast<std::size_t>(opt.id_width));
  }

  TextFile file(path);
  LineWriter writer(opt, file);
  std::int64_t row = 0;
  for (const std::int64_t i : ped.genotyped) {
    std::string head = line_head(opt, ped, i, delimited ? sep : ' ');
    if (!delimited) head.resize(width, ' ');
    writer.write(head, genomes.paternal(i), genomes.maternal(i), bed, row++);
  }
  file.close();
}

}  // namespace gm::sim
