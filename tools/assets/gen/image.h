// Images as plain 8-bit RGBA buffers. The generator never decodes PNG itself:
// ImageMagick converts to and from raw RGBA at the edges of each step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanternby::assets {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // RGBA, row-major, top row first

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {}

  uint8_t* at(int x, int y) { return &pixels[(size_t(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Reads a raw RGBA file of the given size; none when the size does not match.
std::optional<Image> readRawRgba(const std::string& path, int width, int height);
bool writeRawRgba(const std::string& path, const Image&);
// Writes only the RGB channels (for video frames and opaque pictures).
bool writeRawRgb(const std::string& path, const Image&);

}  // namespace lanternby::assets
