// Text helpers shared by the vocabulary: UTF-8 code points and the white space of the web
// platform (what a JS regular expression's \s and String.prototype.trim treat as space).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby::text {

// One decoding step at byte `at` (which must be inside the text). A byte that does not start a
// well-formed sequence reads as U+FFFD over that one byte, with `wellFormed` false.
struct DecodedCodePoint {
  char32_t codePoint;
  std::size_t length;  // bytes consumed, at least 1
  bool wellFormed;
};
DecodedCodePoint decodeAt(std::string_view utf8, std::size_t at);

// Decodes UTF-8. A byte that does not start a well-formed sequence counts as one code point
// (U+FFFD), so broken input is shortened and counted, never rejected.
std::vector<char32_t> codePoints(std::string_view utf8);
void appendUtf8(std::string& out, char32_t codePoint);

// The first `count` code points of the text, as they were written (no re-encoding).
std::string firstCodePoints(std::string_view utf8, std::size_t count);
std::size_t codePointCount(std::string_view utf8);

bool isWhiteSpace(char32_t codePoint);
// The code points as UTF-8, each run of white space written as one space (the ends are kept).
std::string collapseWhiteSpace(const std::vector<char32_t>& codePoints);
// Trims white space (as above) from both ends.
std::string_view trim(std::string_view utf8);
std::string asciiLower(std::string_view text);

// What a script's String.length gives (a malformed byte counts as one unit).
std::size_t utf16Length(std::string_view utf8);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded as UTF-8.
std::string encodeUriComponent(std::string_view text);

}  // namespace lanternby::text
