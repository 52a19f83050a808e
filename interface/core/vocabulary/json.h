// JSON without exceptions. The interface builds with -fno-exceptions, where a throwing
// nlohmann-json call aborts: read with parseJson (nothing on malformed text) and write with
// writeJson (broken UTF-8 is replaced, never fatal). Look members up with find() / is_*()
// instead of at() or implicit conversions, which abort on a type mismatch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lanternby {

using Json = nlohmann::json;

std::optional<Json> parseJson(std::string_view text);
std::string writeJson(const Json& value);

// The member as text, or nothing when it is absent or not a string.
std::optional<std::string> jsonText(const Json& object, std::string_view key);
// True only when the member exists and is exactly the boolean true.
bool jsonIsTrue(const Json& object, std::string_view key);

}  // namespace lanternby
