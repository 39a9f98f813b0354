#include "random.hpp"

namespace gm::sim {

namespace {

// SplitMix64 finaliser: spreads (seed, stream) pairs over the engine's seed space, so that
// neighbouring seeds or streams do not start correlated sequences.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

Rng::Rng(std::uint64_t seed, Stream stream)
    : engine_(mix(mix(seed) ^ static_cast<std::uint64_t>(stream))) {}

std::uint64_t Rng::below(std::uint64_t n) {
  // Values below (2^64 mod n) would make the low residues more likely; draw again on them.
  const std::uint64_t reject = (0 - n) % n;
  for (;;) {
    const std::uint64_t x = engine_();
    if (x >= reject) return x % n;
  }
}

std::uint64_t Rng::threshold(double rate) {
  if (!(rate > 0.0)) return 0;
  if (rate >= 1.0) return UINT64_MAX;
  // rate * 2^64, exact in binary; values near 1 stay below 2^64 after the check above.
  const double t = rate * 0x1.0p64;
  return t >= 0x1.0p64 ? UINT64_MAX : static_cast<std::uint64_t>(t);
}

std::uint64_t Rng::threshold32(double rate) {
  if (!(rate > 0.0)) return 0;
  if (rate >= 1.0) return std::uint64_t{1} << 32;
  return static_cast<std::uint64_t>(rate * 0x1.0p32);
}

}  // namespace gm::sim
