// wood <horizontal.rgb> <vertical.rgb>: smoked walnut for the screen's frame
// rails, 1024 × 48 with the grain along the rail, seamless along its length;
// the vertical rail is the same board turned (48 × 1024).
#include "geometry.h"
#include "image.h"
#include "random.h"
#include "steps_common.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lanternby::assets {

// Value noise that repeats every `period` units.
static double periodicNoise(double x, int period, uint32_t seed) {
  double f = std::floor(x);
  int i0 = ((int(f) % period) + period) % period, i1 = (i0 + 1) % period;
  double t = x - f;
  t = t * t * (3 - 2 * t);
  auto lattice = [&](int i) {
    uint64_t h = uint64_t(i) * 0x9e3779b97f4a7c15ull ^ seed;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return double(h >> 11) / 9007199254740992.0 * 2 - 1;
  };
  return lattice(i0) * (1 - t) + lattice(i1) * t;
}

int woodStep(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  const int w = 1024, h = 48;
  Image board(w, h);
  Random random(0x3a1de7ull);
  // Pores: short dark flecks along the grain, wrapped around the length.
  std::vector<double> pores(size_t(w) * h, 0);
  for (int i = 0; i < 900; ++i) {
    int x = random.integer(0, w - 1), y = random.integer(0, h - 1), len = random.integer(3, 14);
    double depth = random.range(0.2, 0.6);
    for (int k = 0; k < len; ++k)
      pores[size_t(y) * w + size_t((x + k) % w)] =
          std::max(pores[size_t(y) * w + size_t((x + k) % w)], depth * (1 - double(k) / len));
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Growth rings bend slowly along the board.
      double bend = 6 * periodicNoise(x / 128.0, 8, 11) + 2.5 * periodicNoise(x / 32.0, 32, 12) +
                    0.8 * periodicNoise(x / 8.0, 128, 13);
      double g = (y + bend) / 5.2;
      double ring = 0.5 + 0.5 * std::sin(g * 2 * M_PI + 1.5 * periodicNoise(x / 64.0, 16, 14));
      ring = std::pow(ring, 3);
      double figure = 0.5 + 0.5 * periodicNoise(x / 16.0 + y * 0.07, 64, 15);
      double tone = 0.32 + 0.25 * figure - 0.2 * ring - 0.35 * pores[size_t(y) * w + x];
      // A soft sheen along the rail's middle, as if oiled and lamplit.
      double sheen = std::exp(-std::pow((y - h * 0.42) / (h * 0.3), 2)) * 0.12;
      tone = std::clamp(tone + sheen, 0.0, 1.0);
      // Smoked walnut: deep brown, warm in the lights.
      double r = 24 + tone * 120, gch = 15 + tone * 78, b = 10 + tone * 50;
      uint8_t* p = board.at(x, y);
      p[0] = uint8_t(std::lround(std::min(255.0, r)));
      p[1] = uint8_t(std::lround(std::min(255.0, gch)));
      p[2] = uint8_t(std::lround(std::min(255.0, b)));
      p[3] = 255;
    }
  }
  Image turned(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::copy_n(board.at(x, y), 4, turned.at(h - 1 - y, x));
  return writeRawRgb(args[0], board) && writeRawRgb(args[1], turned) ? 0 : 1;
}

}  // namespace lanternby::assets
