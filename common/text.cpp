/*
 * Decodes, measures and cleans UTF-8 text without rejecting broken input. The functions that walk
 * code points step with decodeAt, which consumes at least one byte, so their loops end on any
 * bytes. trim and firstCodePoints return the original bytes, while collapseWhiteSpace writes
 * decoded code points back, so a malformed byte comes out of it as U+FFFD. The case helpers work
 * on single bytes and leave multi-byte sequences alone, whose bytes are all 0x80 or above.
 */
#include "common/text.h"

#include <cstdint>

namespace lanternby::text {

DecodedCodePoint decodeAt(std::string_view utf8, std::size_t at) {
  // A length of one makes the caller resume at the very next byte: E2 82 followed by "A" reads as
  // two U+FFFD and then "A".
  constexpr DecodedCodePoint kMalformed = {0xFFFD, 1, false};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The leading one bits of the first byte give the length, and `minimum` is the smallest value
  // that needs that many bytes. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9. A stray
  // continuation byte matches no branch.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kMalformed;
  }
  // Must come before the loop, which would otherwise read past the end of a sequence cut short.
  if (at + length > utf8.size()) return kMalformed;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return kMalformed;
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode: C0 AF would give 0x2F, below the
  // minimum of 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kMalformed;
  return {value, length, true};
}

std::vector<char32_t> codePoints(std::string_view utf8) {
  std::vector<char32_t> result;
  // There are never more code points than bytes, so the vector does not grow again.
  result.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    DecodedCodePoint decoded = decodeAt(utf8, at);
    result.push_back(decoded.codePoint);
    at += decoded.length;
  }
  return result;
}

// Does not check its argument, which should be a Unicode scalar value; decodeAt yields nothing
// else. U+20AC is written as E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string firstCodePoints(std::string_view utf8, std::size_t count) {
  std::size_t at = 0;
  // Whole decoding steps keep the cut from falling inside a well-formed sequence; a shorter text
  // is returned complete.
  for (std::size_t taken = 0; taken < count && at < utf8.size(); ++taken) at += decodeAt(utf8, at).length;
  return std::string(utf8.substr(0, at));
}

std::size_t codePointCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < utf8.size(); ++count) at += decodeAt(utf8, at).length;
  return count;
}

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string collapseWhiteSpace(const std::vector<char32_t>& codePoints) {
  std::string collapsed;
  bool inSpace = false;
  for (char32_t c : codePoints) {
    if (isWhiteSpace(c)) {
      // Only the first space of a run is written, so a leading run still leaves one space.
      if (!inSpace) collapsed += ' ';
      inSpace = true;
    } else {
      appendUtf8(collapsed, c);
      inSpace = false;
    }
  }
  return collapsed;
}

// Returns a view into the argument, which must outlive it. Text that is all white space gives an
// empty view.
std::string_view trim(std::string_view utf8) {
  std::size_t start = 0;
  while (start < utf8.size()) {
    DecodedCodePoint decoded = decodeAt(utf8, start);
    if (!isWhiteSpace(decoded.codePoint)) break;
    start += decoded.length;
  }
  // Walk forward to find the end of the last non-space code point (UTF-8 cannot be decoded
  // backwards safely when it is broken).
  std::size_t end = start;
  // For " a b " the start is 1; `end` moves to 2 after "a" and to 4 after "b", and the last space
  // leaves it there, giving "a b".
  for (std::size_t at = start; at < utf8.size();) {
    DecodedCodePoint decoded = decodeAt(utf8, at);
    at += decoded.length;
    if (!isWhiteSpace(decoded.codePoint)) end = at;
  }
  return utf8.substr(start, end - start);
}

std::string asciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  // Code points from 0x10000 up take a surrogate pair in UTF-16, so U+1F600 counts as two.
  for (char32_t c : codePoints(utf8)) units += c >= 0x10000 ? 2 : 1;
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
  // The size is compared first, since a shorter text cannot hold the prefix.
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
      // char may be signed, and shifting a negative value would index outside kHex. Byte 0xC3
      // gives digits 12 and 3, written "%C3".
      auto byte = static_cast<std::uint8_t>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace lanternby::text
