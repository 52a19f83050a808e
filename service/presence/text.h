// Text rules shared with the client: lengths in code points (UTF-16 units where the protocol
// says so), the script language's notion of white space, and the detail cleaning every viewer
// applies, so the service stores exactly what each client would show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanternby::presence {

// Decoding treats a malformed byte as one U+FFFD; frames reach here already validated.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

std::size_t codePointCount(std::string_view text);
std::size_t utf16Units(std::string_view text);

// White space and line terminators as the client's trim() and \s see them.
bool isWhiteSpace(char32_t c);
std::string trimmed(std::string_view text);
// C0 and C1 control characters, and DEL.
bool isControl(char32_t c);

// The first `limit` code points.
std::string firstCodePoints(std::string_view text, std::size_t limit);

// Links removed (a word boundary, then "http://", "https://" or "www." in any case, up to the
// next white space), white space runs collapsed to one space, trimmed, first 72 code points.
std::string cleanDetail(std::string_view text);
inline constexpr std::size_t kDetailLimit = 72;

}  // namespace lanternby::presence
