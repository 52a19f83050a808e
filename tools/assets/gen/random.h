// A small seeded generator (SplitMix64) so every asset is reproducible from
// the seeds written in the scene description, independent of the C++ library.
#pragma once

#include <cstdint>

namespace lanternby::assets {

class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}

  uint64_t nextU64() {
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1).
  double next() { return double(nextU64() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }
  int integer(int lo, int hiInclusive) { return lo + int(nextU64() % uint64_t(hiInclusive - lo + 1)); }
  bool chance(double p) { return next() < p; }

 private:
  uint64_t m_state;
};

}  // namespace lanternby::assets
