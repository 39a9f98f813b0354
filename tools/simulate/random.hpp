// Random numbers of the data simulator.
//
// The engine is std::mt19937_64, whose output sequence the C++ standard fixes. The standard
// distributions are not fixed (libstdc++ and libc++ give different values), so every draw below is
// computed from the raw 64-bit outputs with integer arithmetic or exactly rounded IEEE operations:
// the same seed gives byte-identical data sets on every platform.
#pragma once

#include <cstdint>
#include <random>

namespace gm::sim {

// Independent purposes (pedigree, genotypes, missing values, ...) draw from separate streams, so
// that changing one option (say the missing rate) leaves the other parts of the data set as they
// were.
enum class Stream : std::uint64_t {
  pedigree = 1,
  frequencies,
  haplotypes,
  missing,
  dosages,
  alleles,
  ids,
  map,
  freqfile,
  selection,
};

class Rng {
 public:
  Rng(std::uint64_t seed, Stream stream);

  std::uint64_t next() { return engine_(); }

  // Uniform on [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  // Uniform integer on [0, n); n > 0. Rejection keeps it exactly uniform.
  std::uint64_t below(std::uint64_t n);

  // True with probability rate, for rate in [0, 1].
  bool chance(double rate) { return engine_() < threshold(rate); }

  // The value t such that a raw draw x < t has probability rate; lets hot loops compare integers.
  static std::uint64_t threshold(double rate);

  // Half-word draws for the loops that make one decision per genotype: two decisions per engine
  // call. threshold32 gives t in [0, 2^32] with P(next32() < t) = rate to within 2^-32.
  std::uint32_t next32() {
    if (have_half_) {
      have_half_ = false;
      return half_;
    }
    const std::uint64_t x = engine_();
    half_ = static_cast<std::uint32_t>(x >> 32);
    have_half_ = true;
    return static_cast<std::uint32_t>(x);
  }
  static std::uint64_t threshold32(double rate);

 private:
  std::mt19937_64 engine_;
  std::uint32_t half_ = 0;
  bool have_half_ = false;
};

}  // namespace gm::sim
