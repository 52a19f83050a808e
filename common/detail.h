// The cleaning every viewer applies to an activity's detail and focus. The service applies the
// same function to what it receives, so it stores exactly what each client would show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanternby {

inline constexpr std::size_t kDetailMaxCodePoints = 72;

// Links removed (at a word boundary, "http://", "https://" or "www." in any case, up to the next
// white space), white space runs collapsed to one space, trimmed, then cut to the first 72 code
// points (not trimmed again). Malformed UTF-8 comes out as U+FFFD.
std::string cleanDetail(std::string_view text);

// Whether cleanDetail would remove a link from the text.
bool containsLink(std::string_view text);

}  // namespace lanternby
