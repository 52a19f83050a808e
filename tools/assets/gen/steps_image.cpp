// Pixel steps: choosing the painted lights, compositing the plate and its
// sky, the lake crop and mask, the rear-wall foreground and the depth map.
#include "geometry.h"
#include "image.h"
#include "landscape.h"
#include "painter.h"
#include "random.h"
#include "scene.h"
#include "steps_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace lanternby::assets {

static double alphaAround(const Image& image, double x, double y, int radius) {
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  int most = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      int px = std::clamp(cx + dx, 0, image.width - 1), py = std::clamp(cy + dy, 0, image.height - 1);
      most = std::max(most, int(image.at(px, py)[3]));
    }
  }
  return most / 255.0;
}

// choose <inside.rgba> <out.txt>: keeps the first village windows and stars,
// in candidate order, that the room does not hide.
int chooseStep(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  const Scene& s = quietVale();
  auto inside = readRawRgba(args[0], s.width, s.height);
  if (!inside) {
    std::fprintf(stderr, "choose: cannot read %s\n", args[0].c_str());
    return 1;
  }
  Landscape land(s);
  ChosenPoints chosen;
  std::vector<Pt> kept;
  int index = 0;
  auto& band = s.villageBand;
  for (auto& house : land.houses()) {
    for (auto& w : house.windows) {
      bool inBand = w.x >= band.x0 && w.x < band.x1 && w.y >= band.y0 && w.y < band.y1;
      bool apart = std::none_of(kept.begin(), kept.end(),
                                [&](const Pt& p) { return std::fabs(p.x - w.x) < 4 && std::fabs(p.y - w.y) < 4; });
      if (int(chosen.village.size()) < s.villageCount && inBand && apart && alphaAround(*inside, w.x, w.y, 3) < 0.2) {
        chosen.village.push_back(index);
        kept.push_back(w);
      }
      ++index;
    }
  }
  auto& stars = land.stars();
  for (size_t i = 0; i < stars.size() && int(chosen.stars.size()) < s.starCount; ++i) {
    if (alphaAround(*inside, stars[i].x, stars[i].y, 3) < 0.05) chosen.stars.push_back(int(i));
  }
  if (int(chosen.village.size()) != s.villageCount || int(chosen.stars.size()) != s.starCount) {
    std::fprintf(stderr, "choose: only %zu village lights and %zu stars are visible\n", chosen.village.size(),
                 chosen.stars.size());
    return 1;
  }
  std::ofstream out(args[1]);
  for (int v : chosen.village) out << "village " << v << "\n";
  for (int v : chosen.stars) out << "star " << v << "\n";
  return out ? 0 : 1;
}

// A fine canvas grain keyed on the pixel position, so every picture cut from
// the plate carries exactly the same grain.
static int grainAt(int x, int y, uint64_t seed) {
  uint64_t h = (uint64_t(uint32_t(x)) << 32 | uint32_t(y)) ^ seed;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  // Triangular distribution in -2…2.
  int a = int(h & 0xff), b = int((h >> 8) & 0xff);
  return (a + b - 255) * 2 / 255;
}

static uint8_t clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// compose <outside.rgba> <inside.rgba> <foreground.rgba> <lake.rgba> <dir>
// writes plate.rgb, sky.rgb, lake-source.rgb, lake-mask.rgb, foreground.rgba.
int composeStep(const std::vector<std::string>& args) {
  if (args.size() != 5) return 2;
  const Scene& s = quietVale();
  auto outside = readRawRgba(args[0], s.width, s.height);
  auto inside = readRawRgba(args[1], s.width, s.height);
  auto front = readRawRgba(args[2], s.width, s.height);
  auto lake = readRawRgba(args[3], s.width, s.height);
  if (!outside || !inside || !front || !lake) {
    std::fprintf(stderr, "compose: cannot read the pass renders\n");
    return 1;
  }
  const std::string dir = args[4];
  uint64_t seed = s.paintSeed * 0x9e3779b97f4a7c15ull;

  // Composite the room over the land; straight-alpha "over", rounded.
  std::vector<float> lit(size_t(s.width) * s.height * 3);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const uint8_t* o = outside->at(x, y);
      const uint8_t* i = inside->at(x, y);
      for (int c = 0; c < 3; ++c)
        lit[(size_t(y) * s.width + x) * 3 + c] = float((i[c] * i[3] + o[c] * (255 - i[3]) + 127) / 255);
    }
  }
  // Bloom: lamplight spills softly around the bright parts of the room.
  const int bw = s.width / 4, bh = s.height / 4;
  std::vector<float> bright(size_t(bw) * bh * 3, 0), blurred(bright.size());
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = 0; k < 16; ++k) {
          const float* p = &lit[(size_t(y * 4 + k / 4) * s.width + x * 4 + k % 4) * 3];
          float luma = (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255;
          sum += std::max(0.0f, luma - 0.62f) / 0.38f * p[c];
        }
        bright[(size_t(y) * bw + x) * 3 + c] = sum / 16;
      }
  auto blurPass = [&](std::vector<float>& from, std::vector<float>& to, bool horizontal, double sigma) {
    int taps = int(sigma * 3);
    std::vector<double> kernel(size_t(2 * taps + 1));
    double total = 0;
    for (int k = -taps; k <= taps; ++k) total += kernel[size_t(k + taps)] = std::exp(-k * k / (2 * sigma * sigma));
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x)
        for (int c = 0; c < 3; ++c) {
          double acc = 0;
          for (int k = -taps; k <= taps; ++k) {
            int xx = horizontal ? std::clamp(x + k, 0, bw - 1) : x, yy = horizontal ? y : std::clamp(y + k, 0, bh - 1);
            acc += kernel[size_t(k + taps)] * from[(size_t(yy) * bw + xx) * 3 + c];
          }
          to[(size_t(y) * bw + x) * 3 + c] = float(acc / total);
        }
  };
  blurPass(bright, blurred, true, 7);
  blurPass(blurred, bright, false, 7);
  auto bloomAt = [&](int x, int y, int c) {
    // Bilinear up from the quarter-size buffer.
    double fx = (x + 0.5) / 4 - 0.5, fy = (y + 0.5) / 4 - 0.5;
    int x0 = std::clamp(int(std::floor(fx)), 0, bw - 1), y0 = std::clamp(int(std::floor(fy)), 0, bh - 1);
    int x1 = std::min(x0 + 1, bw - 1), y1 = std::min(y0 + 1, bh - 1);
    double tx = std::clamp(fx - x0, 0.0, 1.0), ty = std::clamp(fy - y0, 0.0, 1.0);
    auto v = [&](int xx, int yy) { return double(bright[(size_t(yy) * bw + xx) * 3 + c]); };
    return (v(x0, y0) * (1 - tx) + v(x1, y0) * tx) * (1 - ty) + (v(x0, y1) * (1 - tx) + v(x1, y1) * tx) * ty;
  };
  // Canvas: a fine tooth and a broad, gentle mottling, keyed on position.
  auto canvasAt = [&](int x, int y) {
    double fine = grainAt(x, y, seed) / 2.0 * 0.012;
    double broad = 0.018 * fractal1(x / 97.0 + fractal1(y / 61.0, 71, 2) * 2, 73, 3) +
                   0.012 * fractal1(y / 23.0 + x / 180.0, 79, 2);
    return 1 + fine + broad;
  };

  Image plate(s.width, s.height), sky(s.width, s.skyHeight);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      double texture = canvasAt(x, y);
      uint8_t* p = plate.at(x, y);
      const uint8_t* o = outside->at(x, y);
      for (int c = 0; c < 3; ++c) {
        double bloom = 0.55 * bloomAt(x, y, c);
        p[c] = clamp8(int(std::lround(lit[(size_t(y) * s.width + x) * 3 + c] * texture + bloom)));
        if (y < s.skyHeight) {
          // The same texture and bloom, over the land alone.
          sky.at(x, y)[c] = clamp8(int(std::lround(o[c] * texture + bloom)));
        }
      }
      p[3] = 255;
      if (y < s.skyHeight) sky.at(x, y)[3] = 255;
    }
  }

  // The lake: an exact crop of the plate, and its mask.
  auto& r = s.lake;
  Image source(r.width(), r.height()), mask(r.width(), r.height());
  std::vector<double> water(size_t(r.width()) * r.height());
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      std::copy_n(plate.at(r.x0 + x, r.y0 + y), 4, source.at(x, y));
      double open = lake->at(r.x0 + x, r.y0 + y)[0] / 255.0;
      double blocked = inside->at(r.x0 + x, r.y0 + y)[3] / 255.0;
      water[size_t(y) * r.width() + x] = open * (1 - blocked);
    }
  }
  // Distance from each water pixel to the nearest pixel that is not water
  // (outside the crop counts as not water), measured between pixel edges.
  const int reach = 10;
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      double best = reach;
      if (water[size_t(y) * r.width() + x] < 0.5) {
        best = 0;
      } else {
        for (int dy = -reach; dy <= reach; ++dy) {
          for (int dx = -reach; dx <= reach; ++dx) {
            int nx = x + dx, ny = y + dy;
            bool dry =
                nx < 0 || ny < 0 || nx >= r.width() || ny >= r.height() || water[size_t(ny) * r.width() + nx] < 0.5;
            if (dry) best = std::min(best, std::hypot(dx, dy) - 0.5);
          }
        }
      }
      double coverage = std::clamp(best / s.coverageFeatherPx, 0.0, 1.0);
      double t = std::clamp((best - s.shoreGuardPx) / s.motionFeatherPx, 0.0, 1.0);
      double motion = t * t * (3 - 2 * t);
      uint8_t* m = mask.at(x, y);
      m[0] = uint8_t(std::lround(coverage * 255));
      m[1] = uint8_t(std::lround(motion * 255));
      m[2] = 0;
      m[3] = 255;
    }
  }

  // What stands in front of the rear wall, where the screen can be: the
  // plate's own pixels, so it restores the room exactly.
  Image foreground(s.width, s.height);
  const int margin = 24;
  int cx0 = int(std::floor(s.screenCanvas.x * s.width)) - margin;
  int cy0 = int(std::floor(s.screenCanvas.y * s.height)) - margin;
  int cx1 = int(std::ceil((s.screenCanvas.x + s.screenCanvas.w) * s.width)) + margin;
  int cy1 = int(std::ceil((s.screenCanvas.y + s.screenCanvas.h) * s.height)) + margin;
  for (int y = std::max(0, cy0); y < std::min(s.height, cy1); ++y) {
    for (int x = std::max(0, cx0); x < std::min(s.width, cx1); ++x) {
      uint8_t a = front->at(x, y)[3];
      if (!a) continue;
      uint8_t* f = foreground.at(x, y);
      std::copy_n(plate.at(x, y), 3, f);
      f[3] = a;
    }
  }

  bool ok = writeRawRgb(dir + "/plate.rgb", plate) && writeRawRgb(dir + "/sky.rgb", sky) &&
            writeRawRgb(dir + "/lake-source.rgb", source) && writeRawRgb(dir + "/lake-mask.rgb", mask) &&
            writeRawRgba(dir + "/foreground.rgba", foreground);
  return ok ? 0 : 1;
}

// depth <depth.rgba> <out.gray>: grows nearer surfaces over farther ones and
// softens the result so a 32-step march meets every edge without stripes;
// written at half the plate size (it is sampled in normalised coordinates).
int depthStep(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  const Scene& s = quietVale();
  auto depth = readRawRgba(args[0], s.width, s.height);
  if (!depth) return 1;
  int w = s.width, h = s.height;
  std::vector<float> d(size_t(w) * h), grown(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) d[size_t(i)] = depth->pixels[size_t(i) * 4] / 255.0f;
  // Grow: a disc of radius 4 px, as two passes of a separable max over a
  // rounded square.
  const int radius = 4;
  std::vector<float> tmp(d.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float m = 0;
      for (int k = -radius; k <= radius; ++k) m = std::max(m, d[size_t(y) * w + std::clamp(x + k, 0, w - 1)]);
      tmp[size_t(y) * w + x] = m;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float m = 0;
      for (int k = -radius; k <= radius; ++k) m = std::max(m, tmp[size_t(std::clamp(y + k, 0, h - 1)) * w + x]);
      grown[size_t(y) * w + x] = m;
    }
  // Soften: a Gaussian of sigma 3 px.
  const double sigma = 3;
  const int taps = 9;
  std::vector<double> kernel(2 * taps + 1);
  double sum = 0;
  for (int k = -taps; k <= taps; ++k) sum += kernel[size_t(k + taps)] = std::exp(-k * k / (2 * sigma * sigma));
  for (auto& v : kernel) v /= sum;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      for (int k = -taps; k <= taps; ++k)
        acc += kernel[size_t(k + taps)] * grown[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
      tmp[size_t(y) * w + x] = float(acc);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      for (int k = -taps; k <= taps; ++k)
        acc += kernel[size_t(k + taps)] * tmp[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
      grown[size_t(y) * w + x] = float(acc);
    }
  // Half size, 2×2 box.
  int hw = w / 2, hh = h / 2;
  std::vector<uint8_t> out(size_t(hw) * hh);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x) {
      double v = (grown[size_t(2 * y) * w + 2 * x] + grown[size_t(2 * y) * w + 2 * x + 1] +
                  grown[size_t(2 * y + 1) * w + 2 * x] + grown[size_t(2 * y + 1) * w + 2 * x + 1]) /
                 4;
      out[size_t(y) * hw + x] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    }
  FILE* file = std::fopen(args[1].c_str(), "wb");
  if (!file) return 1;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok ? 0 : 1;
}

// noise <out.rgba>: a 128×128 tile of four independent, uniformly
// distributed, seamlessly wrapping channels. Alpha is data too, kept in 1…255
// so no browser treats a pixel as empty.
int noiseStep(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const int n = 128;
  Image tile(n, n);
  for (int channel = 0; channel < 4; ++channel) {
    Random random(0x4e015eull + uint64_t(channel) * 7919);
    // Periodic value noise: octaves of 8, 16 and 32 cells over the tile.
    std::vector<double> field(size_t(n) * n, 0);
    double weight = 1;
    for (int cells : {16, 32, 64}) {
      std::vector<double> lattice(size_t(cells) * cells);
      for (auto& v : lattice) v = random.next();
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          double fx = double(x) * cells / n, fy = double(y) * cells / n;
          int ix = int(fx), iy = int(fy);
          double tx = fx - ix, ty = fy - iy;
          tx = tx * tx * (3 - 2 * tx);
          ty = ty * ty * (3 - 2 * ty);
          auto L = [&](int a, int b) { return lattice[size_t((b % cells) * cells + (a % cells))]; };
          double v = (L(ix, iy) * (1 - tx) + L(ix + 1, iy) * tx) * (1 - ty) +
                     (L(ix, iy + 1) * (1 - tx) + L(ix + 1, iy + 1) * tx) * ty;
          field[size_t(y) * n + x] += v * weight;
        }
      weight *= 0.55;
    }
    // Equalise: rank every value, so the channel is uniform.
    std::vector<int> order(field.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return field[size_t(a)] < field[size_t(b)]; });
    for (size_t rank = 0; rank < order.size(); ++rank) {
      int lo = channel == 3 ? 1 : 0;
      tile.pixels[size_t(order[rank]) * 4 + channel] = uint8_t(lo + rank * (256 - lo) / order.size());
    }
  }
  return writeRawRgba(args[0], tile) ? 0 : 1;
}

}  // namespace lanternby::assets
