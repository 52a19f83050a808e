/*
 * Converts bytes to base64 text and back, with one encoder and one decoder shared by both
 * alphabets. Encoding fills a string or buffer sized beforehand, three bytes at a time, then the
 * one or two left over. Decoding looks characters up in a reverse table and gathers six bits at a
 * time; the padded form loses its "=" before it gets there.
 */
#include "common/base64.h"

#include <array>

namespace lanternby::base64 {

namespace {

constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the text of `bytes` into `out`, which holds exactly the encoded size; `pad` adds "=".
void encodeInto(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read out as four 6-bit indexes: FB FF BF gives 62, 63, 62, 63,
    // which is "-_-_" in the URL alphabet.
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    *out++ = alphabet[(v >> 18) & 63];
    *out++ = alphabet[(v >> 12) & 63];
    *out++ = alphabet[(v >> 6) & 63];
    *out++ = alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte fills two characters, the second ending in four zero bits: "a" (0x61) gives indexes
    // 24 and 16, "YQ".
    std::uint32_t v = bytes[i] << 16;
    *out++ = alphabet[(v >> 18) & 63];
    *out++ = alphabet[(v >> 12) & 63];
    if (pad) {
      *out++ = '=';
      *out++ = '=';
    }
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    *out++ = alphabet[(v >> 18) & 63];
    *out++ = alphabet[(v >> 12) & 63];
    *out++ = alphabet[(v >> 6) & 63];
    if (pad) *out++ = '=';
  }
}

std::array<int, 256> table(std::string_view alphabet) {
  std::array<int, 256> t;
  // -1 marks characters outside the alphabet, "=" included, so misplaced padding fails at the
  // lookup.
  t.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return t;
}

// Decodes unpadded text into `out` (room for text.size() * 3 / 4 bytes); `text.size() % 4` must
// not be 1.
std::optional<std::size_t> decodeUnpadded(std::string_view text, const std::array<int, 256>& t, std::uint8_t* out) {
  // Without this, a lone "A" would leave six zero bits, pass the check at the end and decode to
  // nothing.
  if (text.size() % 4 == 1) return std::nullopt;
  std::size_t written = 0;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    int v = t[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = static_cast<std::uint8_t>((accumulator >> bits) & 0xFF);
    }
  }
  // The bits left over must be zero: otherwise two texts would decode to the same bytes.
  if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
  return written;
}

std::optional<Bytes> decodeToBytes(std::string_view text, const std::array<int, 256>& t) {
  Bytes out(text.size() * 3 / 4);
  auto written = decodeUnpadded(text, t, out.data());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

const std::array<int, 256>& urlTable() {
  static const auto t = table(kUrlAlphabet);
  return t;
}

}  // namespace

std::size_t encodedUrlSize(std::size_t byteCount) {
  // A rest of one or two bytes takes one character more than its count: 4 bytes give 4 + 2 = 6.
  return byteCount / 3 * 4 + (byteCount % 3 ? byteCount % 3 + 1 : 0);
}

std::size_t decodedUrlCapacity(std::size_t textSize) { return textSize * 3 / 4; }

void encodeUrlInto(std::span<const std::uint8_t> bytes, std::span<char> out) {
  encodeInto(bytes, kUrlAlphabet, false, out.data());
}

std::optional<std::size_t> decodeUrlInto(std::string_view text, std::span<std::uint8_t> out) {
  // A refusal for space comes before anything is written; one for a bad character can leave
  // earlier bytes in `out`.
  if (out.size() < decodedUrlCapacity(text.size())) return std::nullopt;
  return decodeUnpadded(text, urlTable(), out.data());
}

std::string encodeUrl(std::span<const std::uint8_t> bytes) {
  std::string out(encodedUrlSize(bytes.size()), '\0');
  encodeInto(bytes, kUrlAlphabet, false, out.data());
  return out;
}

std::optional<Bytes> decodeUrl(std::string_view text) { return decodeToBytes(text, urlTable()); }

std::string encodeStandard(std::span<const std::uint8_t> bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  encodeInto(bytes, kStandardAlphabet, true, out.data());
  return out;
}

std::optional<Bytes> decodeStandard(std::string_view text) {
  static const auto t = table(kStandardAlphabet);
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // At most two "=" are stripped; in "Y===" the third stays and fails the table lookup.
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  return decodeToBytes(text.substr(0, text.size() - padding), t);
}

}  // namespace lanternby::base64
