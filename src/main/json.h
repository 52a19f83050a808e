// JSON as the host uses it. Built without exceptions: parse with allow_exceptions = false, check every
// type before reading a value, and dump with invalid UTF-8 replaced.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lanternby::host {

// Values sent back to the pages keep the member order they were built in.
using JsonValue = nlohmann::ordered_json;

inline std::string toJsonText(const JsonValue& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace lanternby::host
