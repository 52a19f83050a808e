/*
 * Turns bytes into base64 text and back, for two alphabets that share one encoder and one decoder.
 * The public functions choose the alphabet and settle the padding: the shared decoder accepts no
 * "=", so the standard form strips it before calling. Decoding tables are built once, on first
 * use, and only read afterwards. A refused text gives an empty optional, while an empty text
 * decodes to empty bytes.
 */
#include "service/base/base64.h"

#include <array>

namespace lanternby::base64 {

namespace {

constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make four 6-bit indices: 4D 61 6E becomes 19, 22, 5, 46, which is "TWFu".
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = bytes[i] << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}

std::array<int, 256> table(std::string_view alphabet) {
  std::array<int, 256> t;
  // -1 marks characters outside the alphabet, "=" included, so leftover padding is refused too.
  t.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return t;
}

// Decodes unpadded text; `text.size() % 4` must not be 1.
std::optional<Bytes> decodeUnpadded(std::string_view text, const std::array<int, 256>& t) {
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    int v = t[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // At most 6 bits wait here before 6 more arrive; older bits shifted out at the top have
    // already been written.
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // For "TQ", 12 bits give the byte 4D and leave four zero bits; "TR" leaves 0001 and is refused
    // after the loop.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
    }
  }
  // The bits left over must be zero: otherwise two texts would decode to the same bytes.
  if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string encodeUrl(std::span<const std::uint8_t> bytes) { return encode(bytes, kUrlAlphabet, false); }

std::optional<Bytes> decodeUrl(std::string_view text) {
  static const auto t = table(kUrlAlphabet);
  return decodeUnpadded(text, t);
}

std::string encodeStandard(std::span<const std::uint8_t> bytes) { return encode(bytes, kStandardAlphabet, true); }

std::optional<Bytes> decodeStandard(std::string_view text) {
  static const auto t = table(kStandardAlphabet);
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // At most two signs are removed: "T===" becomes "T=", which the table then refuses.
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  return decodeUnpadded(text.substr(0, text.size() - padding), t);
}

}  // namespace lanternby::base64
