// water <source.rgb> <mask.rgb> <noise.rgba> <frames.rgb>: the moving lake.
// The same banded-ripple model as the shader fallback, but every wave and
// both noise drifts advance a whole number of cycles over the loop, so the
// last frame flows into the first. Motion is weighted by the mask's green
// channel, so shores, hills and the mullion stay exactly the plate.
#include "image.h"
#include "scene.h"
#include "steps_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace lanternby::assets {

namespace {

// Bends and lights a still lake picture into a loop of raw RGB frames, written one after another
// to a single file. The source, mask and noise are loaded whole, then each masked pixel gets a
// displacement from three sine waves and two drifting noise samples, reads the source at the
// shifted place and is brightened or darkened there. All motion depends on the loop phase alone,
// so frames carry nothing over from one another.
struct Rgb {
  double r, g, b;
};

// Returns exactly size bytes, or an empty vector if the file is missing or shorter; extra bytes at
// the end are ignored.
std::vector<uint8_t> readFile(const std::string& path, size_t size) {
  std::vector<uint8_t> data(size);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  size_t got = std::fread(data.data(), 1, size, file);
  std::fclose(file);
  if (got != size) return {};
  return data;
}

double frac(double v) { return v - std::floor(v); }

}  // namespace

int waterStep(const std::vector<std::string>& args) {
  if (args.size() != 4) return 2;
  const Scene& s = quietVale();
  const int w = s.lake.width(), h = s.lake.height(), n = 128;
  auto source = readFile(args[0], size_t(w) * h * 3);
  auto mask = readFile(args[1], size_t(w) * h * 3);
  auto noise = readFile(args[2], size_t(n) * n * 4);
  if (source.empty() || mask.empty() || noise.empty()) {
    std::fprintf(stderr, "water: cannot read the lake files\n");
    return 1;
  }
  // Bilinear sample in pixel units: x 10.25 mixes three quarters of pixel 10 with a quarter of
  // pixel 11. Clamping repeats the edge for shifts that leave the crop.
  auto sourceAt = [&](double x, double y) {
    x = std::clamp(x, 0.0, w - 1.0);
    y = std::clamp(y, 0.0, h - 1.0);
    int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    double tx = x - x0, ty = y - y0;
    auto px = [&](int xx, int yy, int c) { return source[(size_t(yy) * w + xx) * 3 + c] / 255.0; };
    Rgb out;
    double* o[] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; ++c)
      *o[c] = (px(x0, y0, c) * (1 - tx) + px(x1, y0, c) * tx) * (1 - ty) +
              (px(x0, y1, c) * (1 - tx) + px(x1, y1, c) * tx) * ty;
    return out;
  };
  // Bilinear sample in tile units that wraps. At u = 0 the position is -0.5, so texels 127 and 0
  // mix equally and no seam shows.
  auto noiseAt = [&](double u, double v, int c) {
    double x = frac(u) * n - 0.5, y = frac(v) * n - 0.5;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double tx = x - x0, ty = y - y0;
    auto px = [&](int xx, int yy) {
      // C++ keeps the sign in a remainder, so -1 needs the added n to become 127.
      return noise[(size_t((yy % n + n) % n) * n + size_t((xx % n + n) % n)) * 4 + c] / 255.0;
    };
    return (px(x0, y0) * (1 - tx) + px(x0 + 1, y0) * tx) * (1 - ty) +
           (px(x0, y0 + 1) * (1 - tx) + px(x0 + 1, y0 + 1) * tx) * ty;
  };

  const double tau = 6.283185307179586;
  // One noise tile covers 96 by 9 pixels, which stretches the noise into flat horizontal streaks.
  const double patternW = 96, patternH = 9;
  const double displaceX = 0.45, displaceY = 1.7, shimmer = 0.11, glint = 0.045;
  std::vector<uint8_t> frame(size_t(w) * h * 3);
  FILE* out = std::fopen(args[3].c_str(), "wb");
  if (!out) return 1;
  for (int f = 0; f < s.waterFrames; ++f) {
    double t = double(f) / s.waterFrames;  // loop phase 0…1
    // Whole tiles per loop: the noise pattern drifts and wraps exactly.
    double phaseAx = frac(0.61 + 1 * t), phaseAy = frac(1.73 * 0.61 + 2 * t);
    // The multiples of t must stay whole numbers, here and in the waves below, or the loop would
    // jump at its end.
    double phaseBx = frac(2.19 * 0.61 - 1 * t), phaseBy = frac(3.11 * 0.61 + 3 * t);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        size_t i = (size_t(y) * w + x) * 3;
        double influence = mask[i + 1] / 255.0;
        Rgb base{source[i] / 255.0, source[i + 1] / 255.0, source[i + 2] / 255.0};
        Rgb colour = base;
        if (influence > 0) {
          double u = (x + 0.5) / w, v = (y + 0.5) / h;
          double pu = u * w / patternW, pv = v * h / patternH;
          double aR = noiseAt(pu + phaseAx, pv + phaseAy, 0), aG = noiseAt(pu + phaseAx, pv + phaseAy, 1);
          double aB = noiseAt(pu + phaseAx, pv + phaseAy, 2);
          double bR = noiseAt(pu + phaseBx, pv + phaseBy, 0), bG = noiseAt(pu + phaseBx, pv + phaseBy, 1);
          double bA = noiseAt(pu + phaseBx, pv + phaseBy, 3);
          double irregular = 0.5 * ((aR - bG) + (aG - bR));
          // Right of u = 0.505 the three waves are offset by 1.83, 1.30 and 2.18 radians, so their
          // bands do not continue straight across that line.
          double basin = u >= 0.505 ? 1.83 : 0;
          double waveA = std::sin(tau * (8.2 * v + 0.34 * u + 1 * t) + basin);
          double waveB = std::sin(tau * (13.7 * v - 0.22 * u - 2 * t) + 0.71 * basin);
          double waveC = std::sin(tau * (20.5 * v + 0.51 * u + 3 * t) + 1.19 * basin);
          // The weights add up to 1, which keeps bands within -1 to 1.
          double bands = 0.56 * waveA + 0.29 * waveB + 0.15 * waveC;
          double bend = 0.78 * bands + 0.22 * irregular;
          // Nearer water (lower in the crop) moves a little more.
          double near = 0.7 + 0.5 * v;
          // Mostly a vertical shift, at most about 1.8 pixels.
          Rgb shifted = sourceAt(x + displaceX * 0.12 * irregular * influence * near * w / 488.0,
                                 y + displaceY * 0.88 * bend * influence * near);
          double luma = 0.2126 * shifted.r + 0.7152 * shifted.g + 0.0722 * shifted.b;
          // Fades the shimmer out on dark water: luma 0.06 gives 0, 0.23 gives 0.5 and 0.40 or
          // more gives 1.
          double gate = std::clamp((luma - 0.06) / 0.34, 0.0, 1.0);
          gate = gate * gate * (3 - 2 * gate);
          // The sign is handled apart because a fractional power of a negative number is not a
          // number.
          double strokes = (bands < 0 ? -1 : 1) * std::pow(std::fabs(bands), 1.18);
          double crest = strokes * (0.82 + 0.18 * (aB + bA - 1));
          double delta = (shimmer * crest + glint * irregular) * gate * influence;
          Rgb dusk{shifted.r * 0.86 + 0.588 * 0.14, shifted.g * 0.86 + 0.451 * 0.14, shifted.b * 0.86 + 0.686 * 0.14};
          // Adds the light in approximately linear space, then converts back.
          auto lit = [&](double c, double d) {
            double linear = std::pow(std::max(c, 0.0), 2.2) + delta * std::pow(std::max(d, 0.0), 2.2);
            return std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2);
          };
          Rgb moved{lit(shifted.r, dusk.r), lit(shifted.g, dusk.g), lit(shifted.b, dusk.b)};
          // The mask has already scaled the shift and the light, so motion fades faster than the
          // mask itself.
          colour = {base.r + (moved.r - base.r) * influence, base.g + (moved.g - base.g) * influence,
                    base.b + (moved.b - base.b) * influence};
        }
        // Rounding returns unmasked pixels to their exact source bytes, where truncation could
        // lose one.
        frame[i] = uint8_t(std::lround(std::clamp(colour.r, 0.0, 1.0) * 255));
        frame[i + 1] = uint8_t(std::lround(std::clamp(colour.g, 0.0, 1.0) * 255));
        frame[i + 2] = uint8_t(std::lround(std::clamp(colour.b, 0.0, 1.0) * 255));
      }
    }
    if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) {
      std::fclose(out);
      return 1;
    }
  }
  // Closing flushes buffered data, so a late write failure shows up here.
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace lanternby::assets
