/*
 * Moves whole pixel buffers to and from headerless files. The file holds no dimensions, so the
 * caller must supply the right ones.
 */
#include "image.h"

#include <cstdio>

namespace lanternby::assets {

std::optional<Image> readRawRgba(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  Image image(width, height);
  size_t got = std::fread(image.pixels.data(), 1, image.pixels.size(), file);
  // Reading one byte past the expected size catches a file that is too long; a short one shows in
  // got.
  int extra = std::fgetc(file);
  std::fclose(file);
  if (got != image.pixels.size() || extra != EOF) return std::nullopt;
  return image;
}

bool writeRawRgba(const std::string& path, const Image& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), file) == image.pixels.size();
  // fclose runs first, so the file is closed even after a short write and a failed flush is
  // reported.
  return std::fclose(file) == 0 && ok;
}

bool writeRawRgb(const std::string& path, const Image& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(image.width) * image.height * 3);
  for (size_t i = 0; i < image.pixels.size(); i += 4) rgb.insert(rgb.end(), &image.pixels[i], &image.pixels[i] + 3);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace lanternby::assets
