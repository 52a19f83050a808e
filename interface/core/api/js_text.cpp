/*
 * Measures, compares and encodes UTF-8 text by web rules. Lengths need decoding, since a code
 * point from 0x10000 up counts as two units, the surrogate pair UTF-16 writes for it. Comparison
 * and percent-encoding go byte by byte, so letters outside ASCII stay case-sensitive.
 */
#include "js_text.h"

#include <cstdint>

#include "interface/core/vocabulary/text.h"

namespace lanternby::js_text {

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (char32_t c : text::codePoints(utf8)) units += c >= 0x10000 ? 2 : 1;
  return units;
}

static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
    if (keep) {
      encoded += c;
    } else {
      // Unsigned first: where char is signed, a byte such as 0xC3 is negative and its shift would
      // index before kHex. "é" (bytes C3 A9) gives %C3%A9.
      auto byte = static_cast<std::uint8_t>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace lanternby::js_text
