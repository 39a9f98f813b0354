#include "qc/hwe_exact.hpp"

#include <algorithm>
#include <cmath>

namespace gm {

namespace {

// Configurations whose probability is within this relative distance of the observed one are ties.
constexpr double kTieTolerance = 1e-7;
// The probability of the mode, before the normalisation: large, so that the terms down to 1e-308 of
// it (p-values down to 1e-300 and below) stay normal doubles with their full precision, and small
// enough that the sum of all terms cannot overflow.
constexpr double kModeTerm = 1e280;
// A term below this (1e-308 of the mode) cannot bring the p-value above about 1e-300.
constexpr double kNegligibleTerm = 1e-28;
// A walk stops once its term is this small against the sum it adds to.
constexpr double kSumPrecision = 1e-18;

// The distribution of the heterozygote count h for n genotypes with nrare copies of the rarer
// allele: h runs over nrare, nrare - 2, ..., with hr = (nrare - h) / 2 rare and hc = n - h - hr
// common homozygotes, and P(h + 2) / P(h) = 4 hr hc / ((h + 1)(h + 2)).
struct HetChain {
  std::int64_t n = 0, nrare = 0;
  double up(std::int64_t h) const {  // P(h + 2) / P(h)
    const double hr = static_cast<double>((nrare - h) / 2);
    const double hc = static_cast<double>(n - h - (nrare - h) / 2);
    return 4.0 * hr * hc / (static_cast<double>(h + 1) * static_cast<double>(h + 2));
  }
  double down(std::int64_t h) const { return 1.0 / up(h - 2); }  // P(h - 2) / P(h)
};

}  // namespace

double hwe_exact_p(std::int64_t hom1, std::int64_t het, std::int64_t hom2) {
  const std::int64_t n = hom1 + het + hom2;
  const std::int64_t nrare = std::min(2 * hom1 + het, 2 * hom2 + het);
  if (n == 0 || nrare == 0) return 1.0;
  const HetChain chain{n, nrare};
  // The mode: next to the expected count nrare (2n - nrare) / 2n, with the parity of nrare, then
  // moved while a neighbour is more likely (the distribution is unimodal).
  std::int64_t mode = static_cast<std::int64_t>(
      static_cast<double>(nrare) * static_cast<double>(2 * n - nrare) / static_cast<double>(2 * n));
  if ((mode ^ nrare) & 1) ++mode;
  mode = std::clamp<std::int64_t>(mode, nrare & 1, nrare);
  while (mode + 2 <= nrare && chain.up(mode) > 1.0) mode += 2;
  while (mode - 2 >= 0 && chain.down(mode) > 1.0) mode -= 2;

  const std::int64_t step = het >= mode ? 2 : -2;         // towards the observed count
  const std::int64_t end = step > 0 ? nrare : nrare & 1;  // the last count on that side
  auto next = [&](std::int64_t h, std::int64_t s) { return s > 0 ? chain.up(h) : chain.down(h); };

  // From the mode to the observed count: every term so far is the observed one's or larger.
  double total = kModeTerm;
  double term = kModeTerm;
  std::int64_t h = mode;
  double between = 0.0;  // the terms after the mode, before the observed count
  while (h != het) {
    term *= next(h, step);
    h += step;
    if (term < kNegligibleTerm) return 0.0;
    if (h != het) between += term;
  }
  const double observed = term;
  const double tie = observed * (1.0 + kTieTolerance);
  double tail = observed;
  total += between;
  if (het != mode) {
    total += observed;
    // Walking away from the mode the terms fall, so ties can only be the last terms before the
    // observed count (and the mode itself).
    double t = observed;
    for (std::int64_t k = het; k != mode;) {
      t *= next(k, -step);
      k -= step;
      if (t > tie) break;
      tail += t;
    }
  }
  // Beyond the observed count on its own side.
  term = observed;
  for (h = het; h != end;) {
    term *= next(h, step);
    h += step;
    tail += term;
    total += term;
    if (term < kSumPrecision * tail) break;
  }
  // The other side of the mode.
  term = kModeTerm;
  for (h = mode; h != (step > 0 ? nrare & 1 : nrare);) {
    term *= next(h, -step);
    h -= step;
    total += term;
    if (term <= tie) tail += term;
    if (term < kSumPrecision * tail) break;
  }
  return std::min(1.0, tail / total);
}

double hwe_exact_log10_p(std::int64_t hom1, std::int64_t het, std::int64_t hom2) {
  const double p = hwe_exact_p(hom1, het, hom2);
  if (p > 0.0) return std::log10(p);
  const std::int64_t n = hom1 + het + hom2;
  const std::int64_t nrare = std::min(2 * hom1 + het, 2 * hom2 + het);
  const HetChain chain{n, nrare};
  // ln P(h) / P(first) for h = first, first + 2, ..., nrare: the largest and the observed one.
  const std::int64_t first = nrare & 1;
  double lmax = 0.0, lobs = 0.0, l = 0.0;
  for (std::int64_t h = first;; h += 2) {
    lmax = std::max(lmax, l);
    if (h == het) lobs = l;
    if (h + 2 > nrare) break;
    l += std::log(chain.up(h));
  }
  // The sum of all terms over the largest, and of those no more likely than the observed one
  // (ties within the relative tolerance) over the observed one.
  const double tie = lobs + std::log1p(kTieTolerance);
  double total = 0.0, tail = 0.0;
  l = 0.0;
  for (std::int64_t h = first;; h += 2) {
    total += std::exp(l - lmax);
    if (l <= tie) tail += std::exp(l - lobs);
    if (h + 2 > nrare) break;
    l += std::log(chain.up(h));
  }
  return std::min(0.0, (lobs - lmax + std::log(tail) - std::log(total)) / std::log(10.0));
}

}  // namespace gm
