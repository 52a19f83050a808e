// Reads the PNG files we ship (8-bit, not interlaced) into RGBA pixels,
// keeping what the file declared: its colour type and whether it has alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanternby::assets {

struct Picture {
  int width = 0;
  int height = 0;
  int colorType = -1;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool hasAlpha = false;
  std::vector<uint8_t> rgba;
  std::string error;  // empty when the file was read

  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Picture readPng(const std::string& path);
Picture decodePng(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFileBytes(const std::string& path);

}  // namespace lanternby::assets
