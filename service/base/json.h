#pragma once

// JSON through nlohmann-json built without exceptions: every read is checked, nothing aborts.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

// Members keep the order they were written in, so answers read naturally.
using Json = nlohmann::ordered_json;

// The text as a JSON object, or nothing when it is not valid JSON or not an object.
std::optional<Json> parseJsonObject(std::string_view text);

// Compact text; invalid UTF-8 (which validated input never holds) is replaced, never fatal.
std::string toJsonText(const Json&);

// Members of an object; nullptr/nothing when absent or of another type.
const Json* jsonMember(const Json& object, std::string_view key);
std::optional<std::string> jsonText(const Json& object, std::string_view key);
std::optional<bool> jsonBool(const Json& object, std::string_view key);
std::optional<std::int64_t> jsonInteger(const Json& object, std::string_view key);

}  // namespace lanternby
