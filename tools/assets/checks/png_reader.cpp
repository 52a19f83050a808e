/*
 * Turns 8-bit, non-interlaced PNG data into RGBA, four bytes a pixel whatever the colour type.
 * decodePng gathers the chunks, inflates the image data, undoes the row filters from top to bottom
 * and then expands the pixels. Each failure returns a fresh Picture holding just the error, so no
 * half-decoded image gets out.
 */
#include "png_reader.h"

#include "inflate.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace lanternby::assets {

// A file that cannot be opened gives an empty vector, the same as an empty file; readPng reports
// both as unreadable.
std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static Picture failed(const std::string& why) {
  Picture p;
  p.error = why;
  return p;
}

Picture decodePng(const std::vector<uint8_t>& bytes) {
  static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return failed("not a PNG file");
  Picture picture;
  int bitDepth = 0, interlace = 0;
  std::vector<uint8_t> idat, palette, paletteAlpha;
  bool ended = false;
  // The 12 bytes around each body are its length, type and checksum.
  for (size_t p = 8; p + 12 <= bytes.size();) {
    uint32_t length = be32(&bytes[p]);
    if (p + 12 + length > bytes.size()) return failed("truncated chunk");
    std::string type(bytes.begin() + long(p + 4), bytes.begin() + long(p + 8));
    const uint8_t* body = &bytes[p + 8];
    if (type == "IHDR" && length == 13) {
      picture.width = int(be32(body));
      picture.height = int(be32(body + 4));
      bitDepth = body[8];
      picture.colorType = body[9];
      interlace = body[12];
    } else if (type == "PLTE") {
      palette.assign(body, body + length);
    } else if (type == "tRNS") {
      paletteAlpha.assign(body, body + length);
    } else if (type == "IDAT") {
      // One compressed stream may be split over several IDAT chunks at any byte, so the parts are
      // joined before inflating.
      idat.insert(idat.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
      break;
    }
    p += 12 + length;
  }
  if (!ended) return failed("no IEND chunk");
  if (bitDepth != 8 || interlace != 0) return failed("only 8-bit, non-interlaced PNG is read here");
  int channels;
  switch (picture.colorType) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return failed("unknown colour type");
  }
  // Also catches stored sizes too big for int, which turn negative. At the limit the RGBA buffer
  // is 1 GiB.
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 16384 || picture.height > 16384)
    return failed("implausible size");
  auto raw = inflateZlib(idat);
  size_t stride = size_t(picture.width) * channels;
  // Each row carries one filter byte in front: 10 RGB pixels make a stride of 30 and 31 bytes per
  // row.
  if (!raw || raw->size() != (stride + 1) * picture.height)
    return failed("image data does not decode to the declared size");
  // Undo the row filters.
  std::vector<uint8_t> rows(stride * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    uint8_t filter = (*raw)[(stride + 1) * y];
    const uint8_t* in = &(*raw)[(stride + 1) * y + 1];
    uint8_t* out = &rows[stride * y];
    // Points into the rows already restored, not the filtered input, so the order from top to
    // bottom matters.
    const uint8_t* up = y ? &rows[stride * (y - 1)] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b the byte above, c the one above a.
      // Neighbours outside the image count as 0.
      int a = i >= size_t(channels) ? out[i - channels] : 0;
      int b = up ? up[i] : 0;
      int c = (up && i >= size_t(channels)) ? up[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4: {
          // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b
          // = 20, c = 12 the distances are 8, 2 and 6, so b is used.
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
          break;
        }
        default:
          return failed("unknown row filter");
      }
      // The sum wraps at 256 as the filters require: 200 + 100 gives 44.
      out[i] = uint8_t(in[i] + predicted);
    }
  }
  picture.hasAlpha =
      picture.colorType == 4 || picture.colorType == 6 || (picture.colorType == 3 && !paletteAlpha.empty());
  picture.rgba.resize(size_t(picture.width) * picture.height * 4);
  for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
    uint8_t* o = &picture.rgba[i * 4];
    const uint8_t* s = &rows[i * channels];
    switch (picture.colorType) {
      case 0:
        o[0] = o[1] = o[2] = s[0], o[3] = 255;
        break;
      case 2:
        o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = 255;
        break;
      case 3:
        // A palette of two colours has 6 bytes: index 1 ends at byte 5 and passes, index 2 would
        // need byte 8 and is refused.
        if (size_t(s[0]) * 3 + 2 >= palette.size()) return failed("palette index out of range");
        o[0] = palette[s[0] * 3], o[1] = palette[s[0] * 3 + 1], o[2] = palette[s[0] * 3 + 2];
        // The alpha table may be shorter than the palette; the remaining colours are opaque.
        o[3] = s[0] < paletteAlpha.size() ? paletteAlpha[s[0]] : 255;
        break;
      case 4:
        o[0] = o[1] = o[2] = s[0], o[3] = s[1];
        break;
      case 6:
        o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = s[3];
        break;
    }
  }
  return picture;
}

Picture readPng(const std::string& path) {
  auto bytes = readFileBytes(path);
  if (bytes.empty()) return failed("cannot read " + path);
  return decodePng(bytes);
}

}  // namespace lanternby::assets
