#pragma once

// Checks only the service makes on received text. Counting, trimming, white space, lower-casing
// and detail cleaning are the client's own rules (lanternby::text, lanternby::cleanDetail), used
// here as they are so that the service validates exactly as the client does.

#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace lanternby::service_text {

bool isValidUtf8(std::string_view);

// Trim, and collapse every run of white space (as the client's text::isWhiteSpace sees it) to one
// space. Malformed bytes are copied through for the caller's validity check to refuse.
std::string collapseWhitespace(std::string_view);

// C0 controls, DEL and C1 controls.
bool isControlCharacter(char32_t);
// Also true for malformed UTF-8, so a check on it refuses broken text too.
bool hasControlCharacters(std::string_view);

bool isAsciiLetters(std::string_view);

// A message someone writes (to a room or to one person): trimmed, 1 to maxCodePoints code points,
// well-formed, and no control characters but line feeds. Nothing when it breaks a rule.
std::optional<std::string> messageText(std::string_view, std::size_t maxCodePoints);

}  // namespace lanternby::service_text
