// Reading received JSON without exceptions. Every accessor checks the type first, so a value of
// the wrong shape reads as "absent" instead of reaching a throwing accessor.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "interface/core/vocabulary/json.h"

namespace lanternby::json_fields {

using lanternby::Json;

// The member of an object, or null when the value is no object or has no such member.
inline const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

inline bool has(const Json& object, std::string_view key) { return member(object, key) != nullptr; }

inline const std::string* textOf(const Json* value) {
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

inline std::optional<std::string> text(const Json& object, std::string_view key) {
  if (const std::string* value = textOf(member(object, key))) return *value;
  return std::nullopt;
}

// A text member that is not empty.
inline std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
  auto value = text(object, key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A JSON number that is finite.
inline std::optional<double> finiteNumberOf(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

inline std::optional<double> finiteNumber(const Json& object, std::string_view key) {
  return finiteNumberOf(member(object, key));
}

inline std::optional<bool> boolean(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// True only for a member that is exactly the boolean true.
inline bool isTrue(const Json& object, std::string_view key) { return boolean(object, key).value_or(false); }

// A JSON value that is "truthy" as a script would read it.
inline bool truthy(const Json* value) {
  if (!value) return false;
  switch (value->type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value->get<bool>();
    case Json::value_t::string:
      return !value->get_ptr<const std::string*>()->empty();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      double number = value->get<double>();
      return number != 0 && !std::isnan(number);
    }
    default:
      return true;  // objects and arrays, even empty ones
  }
}

}  // namespace lanternby::json_fields
