#include "genome.hpp"

#include "random.hpp"

namespace gm::sim {

namespace {

// Frequency of allele 2 for a polymorphic marker. The U shape (density rising towards 0 and 1,
// four times as high at the ends as in the middle, as on SNP chips) comes from bending a uniform
// draw with a quadratic: no library function whose last bit may differ between platforms takes
// part.
double polymorphic_frequency(FreqDist dist, Rng& rng) {
  const double u = rng.uniform();
  if (dist == FreqDist::uniform) return u;
  const double t = 2.0 * u - 1.0;  // side and distance from 1/2
  const double a = t < 0.0 ? -t : t;
  const double bent = a + 0.6 * a * (1.0 - a);
  return t < 0.0 ? 0.5 - 0.5 * bent : 0.5 + 0.5 * bent;
}

// Writes a haplotype drawn from the founder frequencies into out.
void draw_haplotype(const std::vector<std::uint64_t>& thresholds, std::int64_t words,
                    std::uint64_t* out, Rng& rng) {
  const auto nloci = static_cast<std::int64_t>(thresholds.size());
  for (std::int64_t w = 0; w < words; ++w) out[w] = 0;
  for (std::int64_t l = 0; l < nloci; ++l) {
    const bool allele2 = rng.next32() < thresholds[static_cast<std::size_t>(l)];
    out[l >> 6] |= static_cast<std::uint64_t>(allele2) << (l & 63);
  }
}

// Mendelian gamete of a known parent: each bit from the paternal or maternal haplotype by a fair
// coin, 64 coins per random word. Bits past the last marker stay 0 because both sources have them
// 0.
void draw_gamete(const std::uint64_t* pat, const std::uint64_t* mat, std::int64_t words,
                 std::uint64_t* out, Rng& rng) {
  for (std::int64_t w = 0; w < words; ++w) {
    const std::uint64_t coin = rng.next();
    out[w] = (pat[w] & coin) | (mat[w] & ~coin);
  }
}

}  // namespace

std::vector<double> founder_frequencies(const Options& opt) {
  Rng rng(opt.seed, Stream::frequencies);
  std::vector<double> freq(static_cast<std::size_t>(opt.markers));
  for (auto& p : freq) {
    // Fixed number of draws per marker, so the kind of one marker does not shift the others.
    const double kind = rng.uniform();
    const bool high = rng.uniform() < 0.5;
    const double rare = 0.004 * rng.uniform();
    const double common = polymorphic_frequency(opt.freq_dist, rng);
    if (kind < opt.monomorphic)
      p = high ? 1.0 : 0.0;
    else if (kind < opt.monomorphic + opt.rare)
      p = high ? 1.0 - rare : rare;
    else
      p = common;
  }
  return freq;
}

Genomes::Genomes(std::int64_t nanimals, std::int64_t nloci)
    : nloci_(nloci),
      words_((nloci + 63) / 64),
      bits_(static_cast<std::size_t>(2 * nanimals * words_), 0) {}

Genomes simulate_genomes(const Pedigree& ped, const std::vector<double>& freq, const Options& opt) {
  Rng rng(opt.seed, Stream::haplotypes);
  const auto n = static_cast<std::int64_t>(ped.animals.size());
  Genomes g(n, opt.markers);
  std::vector<std::uint64_t> thresholds(freq.size());
  for (std::size_t l = 0; l < freq.size(); ++l) thresholds[l] = Rng::threshold32(freq[l]);

  for (std::int64_t i = 0; i < n; ++i) {
    const Animal& a = ped.animals[static_cast<std::size_t>(i)];
    const std::int64_t parents[2] = {a.sire, a.dam};
    std::uint64_t* outs[2] = {g.paternal(i), g.maternal(i)};
    for (int side = 0; side < 2; ++side) {
      const std::int64_t p = parents[side];
      if (p == kUnknown)
        draw_haplotype(thresholds, g.words(), outs[side], rng);
      else
        draw_gamete(g.paternal(p), g.maternal(p), g.words(), outs[side], rng);
    }
  }
  return g;
}

}  // namespace gm::sim
