#include "portrait.h"

#include <array>
#include <cstdint>
#include <cwctype>

#include "common/text.h"

namespace lanternby::room {

std::string initialsOf(std::string_view name) {
  std::vector<char32_t> points = text::codePoints(name);
  std::string out;
  int words = 0;
  bool inWord = false;
  for (char32_t c : points) {
    if (c == U'\u00B7' || c == U'\u2022') break;  // "Quiet Reader · Lisbon": the place is not a name
    if (text::isWhiteSpace(c)) {
      inWord = false;
      continue;
    }
    if (inWord) continue;
    inWord = true;
    if (++words > 2) break;
    // Upper case as the locale would for the scripts that have case (towupper covers them here).
    text::appendUtf8(out, static_cast<char32_t>(std::towupper(static_cast<wint_t>(c))));
  }
  return out.empty() ? "·" : out;
}

std::string_view initialsColour(std::string_view id) {
  static constexpr std::array<std::string_view, 6> kPalette = {"#2f5d5b", "#5a4470", "#6d4636",
                                                               "#3c5473", "#5c5330", "#6a3a48"};
  std::uint32_t h = 0;
  for (char32_t c : text::codePoints(id)) {
    // Over UTF-16 units, as a script would count them.
    if (c > 0xFFFF) {
      char32_t v = c - 0x10000;
      for (char32_t unit : {static_cast<char32_t>(0xD800 + (v >> 10)), static_cast<char32_t>(0xDC00 + (v & 0x3FF))})
        h = h * 31 + unit;
    } else {
      h = h * 31 + c;
    }
  }
  return kPalette[h % kPalette.size()];
}

}  // namespace lanternby::room
