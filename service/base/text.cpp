#include "service/base/text.h"

namespace lanternby::service_text {

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    text::DecodedCodePoint decoded = text::decodeAt(s, i);
    if (!decoded.wellFormed) return false;
    i += decoded.length;
  }
  return true;
}

std::string collapseWhitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pendingSpace = false;
  for (std::size_t i = 0; i < s.size();) {
    text::DecodedCodePoint decoded = text::decodeAt(s, i);
    if (decoded.wellFormed && text::isWhiteSpace(decoded.codePoint)) {
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out.push_back(' ');
      pendingSpace = false;
      out.append(s.substr(i, decoded.length));
    }
    i += decoded.length;
  }
  return out;
}

bool isControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool hasControlCharacters(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    text::DecodedCodePoint decoded = text::decodeAt(s, i);
    if (!decoded.wellFormed || isControlCharacter(decoded.codePoint)) return true;
    i += decoded.length;
  }
  return false;
}

bool isAsciiLetters(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace lanternby::service_text
