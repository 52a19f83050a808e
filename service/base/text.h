#pragma once

// UTF-8 text rules shared by every validator: lengths are counted in code points,
// names are trimmed and their inner white space collapsed the way the client does it.

#include <cstddef>
#include <string>
#include <string_view>

namespace lanternby::text {

bool isValidUtf8(std::string_view);

// Number of code points; the text must be valid UTF-8.
std::size_t codePointCount(std::string_view);

// Trim, and collapse every run of white space (as JavaScript's \s sees it) to one space.
std::string collapseWhitespace(std::string_view);

// C0 controls, DEL and C1 controls. The text must be valid UTF-8.
bool hasControlCharacters(std::string_view);

bool isAsciiLetters(std::string_view);
std::string toLowerAscii(std::string_view);

}  // namespace lanternby::text
