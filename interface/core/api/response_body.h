// Reading a service answer: the body as a JSON object (unreadable or empty: an empty object)
// and the failure reason it may give.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interface/core/vocabulary/json.h"

namespace lanternby {

Json readResponseBody(std::string_view body);

// The body's `error` member when it is a non-empty text.
std::optional<std::string> serviceErrorText(const Json& body);

inline bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

}  // namespace lanternby
