/*
 * Turns UTF-8 into code points and back, and builds the text rules on top of that pair. The
 * functions that measure, trim or cut decode first and work on whole code points, so a cut cannot
 * split the bytes of one character. Those that return text encode the result again, which also
 * replaces malformed input bytes with U+FFFD. No state is kept between calls.
 */
#include "service/presence/text.h"

namespace lanternby::presence {

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // stray continuation byte such as 0x80 matches nothing and gets 0.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    // The size check also keeps text[i + k] below in range when the input ends inside a sequence.
    if (length == 0 || i + length > text.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask drops the length marker: two bytes keep 0x1F, three 0x0F, four 0x07.
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    bool ok = true;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // Smallest value that needs each length, indexed by length, so overlong forms are refused: C0
    // 80 decodes to 0, below 0x80.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      // Advance one byte, not the whole length, so a good character after a broken lead survives:
      // C3 41 gives U+FFFD, then "A".
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// Expects valid code points, as decodeUtf8 yields; surrogates and values above 0x10FFFF are not
// checked here.
std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::size_t codePointCount(std::string_view text) { return decodeUtf8(text).size(); }

std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (char32_t c : decodeUtf8(text)) units += c >= 0x10000 ? 2 : 1;
  return units;
}

// U+0085 and U+200B are outside this set, so they are neither trimmed nor collapsed.
bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

namespace {

// The result points into the caller's text, which must outlive it. Text that is all white space
// gives an empty view.
std::u32string_view trimView(std::u32string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool isWordCharacter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Only the text is folded, so the prefix must be lower case. `at` must not exceed text.size(), or
// the unsigned subtraction wraps.
bool startsWithFolded(std::u32string_view text, std::size_t at, std::u32string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (lower(text[at + k]) != prefix[k]) return false;
  return true;
}

}  // namespace

std::string trimmed(std::string_view text) {
  auto decoded = decodeUtf8(text);
  return encodeUtf8(trimView(decoded));
}

std::string firstCodePoints(std::string_view text, std::size_t limit) {
  auto decoded = decodeUtf8(text);
  // Without the size test, resize would pad shorter text with zero code points.
  if (decoded.size() > limit) decoded.resize(limit);
  return encodeUtf8(decoded);
}

std::string cleanDetail(std::string_view text) {
  auto input = decodeUtf8(text);
  // 1. Remove links. A match starts where the previous character is not a word character
  // (the start of a word) and the next one is one, which "h" and "w" always are.
  std::u32string withoutLinks;
  withoutLinks.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    bool boundary = i == 0 || !isWordCharacter(input[i - 1]);
    if (boundary && (startsWithFolded(input, i, U"http://") || startsWithFolded(input, i, U"https://") ||
                     startsWithFolded(input, i, U"www."))) {
      while (i < input.size() && !isWhiteSpace(input[i])) ++i;
      continue;
    }
    withoutLinks.push_back(input[i++]);
  }
  // 2. Collapse white space runs.
  std::u32string collapsed;
  collapsed.reserve(withoutLinks.size());
  for (char32_t c : withoutLinks) {
    if (isWhiteSpace(c)) {
      // Removing a link leaves the spaces on both sides of it adjacent, so this pass has to come
      // after the removal.
      if (collapsed.empty() || collapsed.back() != U' ') collapsed.push_back(U' ');
    } else {
      collapsed.push_back(c);
    }
  }
  // 3. Trim, 4. keep the first 72 code points (not trimmed again).
  auto result = trimView(collapsed);
  if (result.size() > kDetailLimit) result = result.substr(0, kDetailLimit);
  return encodeUtf8(result);
}

}  // namespace lanternby::presence
