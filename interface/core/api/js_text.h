// Text rules of the web platform that the vocabulary's text helpers do not cover: lengths in
// UTF-16 code units, ASCII case-insensitive comparison and encodeURIComponent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanternby::js_text {

// What a script's String.length gives (a malformed byte counts as one unit).
std::size_t utf16Length(std::string_view utf8);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded as UTF-8.
std::string encodeUriComponent(std::string_view text);

}  // namespace lanternby::js_text
