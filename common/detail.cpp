/*
 * Strips web links from text and tidies its spacing. Input is first decoded to code points, so the
 * final cut counts those and not bytes. One link test serves both the cleaning and the yes-or-no
 * question, which keeps the two in agreement.
 */
#include "common/detail.h"

#include <vector>

#include "common/text.h"

namespace lanternby {

namespace {

bool isAsciiWordChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char32_t asciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool startsWithIgnoringAsciiCase(const std::vector<char32_t>& text, std::size_t at, std::string_view word) {
  // `at` must not exceed the size, or the unsigned subtraction would wrap; the callers' loops keep
  // it below.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (asciiLower(text[at + i]) != static_cast<char32_t>(word[i])) return false;
  return true;
}

// A link starts at a word boundary with a web scheme or "www.".
bool linkStartsAt(const std::vector<char32_t>& text, std::size_t at) {
  if (at > 0 && isAsciiWordChar(text[at - 1])) return false;
  return startsWithIgnoringAsciiCase(text, at, "http://") || startsWithIgnoringAsciiCase(text, at, "https://") ||
         startsWithIgnoringAsciiCase(text, at, "www.");
}

}  // namespace

bool containsLink(std::string_view input) {
  std::vector<char32_t> source = text::codePoints(input);
  for (std::size_t at = 0; at < source.size(); ++at)
    if (linkStartsAt(source, at)) return true;
  return false;
}

std::string cleanDetail(std::string_view input) {
  std::vector<char32_t> source = text::codePoints(input);
  std::vector<char32_t> kept;
  kept.reserve(source.size());
  for (std::size_t at = 0; at < source.size();) {
    if (linkStartsAt(source, at)) {
      while (at < source.size() && !text::isWhiteSpace(source[at])) ++at;
      continue;
    }
    kept.push_back(source[at++]);
  }

  // Cutting last means removed links and spaces don't use up the limit.
  return text::firstCodePoints(text::trim(text::collapseWhiteSpace(kept)), kDetailMaxCodePoints);
}

}  // namespace lanternby
