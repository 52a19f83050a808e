/*
 * Validates and tidies received text one code point at a time, using the shared decoder. Each loop
 * advances by the length the decoder reports, so that length must not be zero. Malformed bytes
 * make the checks fail, while collapseWhitespace copies them through.
 */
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
      // A space is only remembered here and written before the next visible character. Leading
      // white space is dropped because out is still empty, and trailing white space because
      // nothing follows it.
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

// Empty text passes, so a caller that needs at least one letter must check the length too.
bool isAsciiLetters(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

std::optional<std::string> messageText(std::string_view text, std::size_t maxCodePoints) {
  // Trimming comes first, so outer white space does not count toward the limit and text of white
  // space alone is refused as empty.
  std::string_view message = text::trim(text);
  std::size_t length = text::codePointCount(message);
  if (length == 0 || length > maxCodePoints) return std::nullopt;
  for (std::size_t at = 0; at < message.size();) {
    text::DecodedCodePoint decoded = text::decodeAt(message, at);
    if (!decoded.wellFormed) return std::nullopt;
    // Tabs and carriage returns inside the message are refused as well, so lines must be separated
    // by a bare line feed.
    if (isControlCharacter(decoded.codePoint) && decoded.codePoint != U'\n') return std::nullopt;
    at += decoded.length;
  }
  return std::string(message);
}

}  // namespace lanternby::service_text
