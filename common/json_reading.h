// Reading received JSON without exceptions, for any nlohmann JSON type (the interface's sorted one,
// the service's ordered one). Every accessor checks the type first, so a value of the wrong shape
// reads as absent and never reaches a throwing accessor.
#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace lanternby::json_reading {

// The member of an object, or null when the value is no object or has no such member.
template <class J>
const J* member(const J& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

template <class J>
const std::string* textOf(const J* value) {
  return value && value->is_string() ? value->template get_ptr<const std::string*>() : nullptr;
}

template <class J>
std::optional<bool> booleanOf(const J* value) {
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->template get<bool>();
}

// Absent and null both read as "no value" (true); any other type than text breaks the record (false).
template <class J>
bool readOptionalText(const J& object, const char* key, std::optional<std::string>& out) {
  const J* value = member(object, key);
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = *textOf(value);
  return true;
}

template <class J>
bool readOptionalBoolean(const J& object, const char* key, std::optional<bool>& out) {
  const J* value = member(object, key);
  if (!value || value->is_null()) return true;
  if (!value->is_boolean()) return false;
  out = value->template get<bool>();
  return true;
}

// The decimal grammar of a script's Number(text), without hexadecimal and infinities.
bool isDecimalNumber(std::string_view text);

// A finite JSON number, or a text holding a decimal number (white space around it allowed).
template <class J>
std::optional<double> numberOrNumericText(const J* value) {
  if (!value) return std::nullopt;
  double number;
  if (value->is_number()) {
    number = value->template get<double>();
  } else if (const std::string* numeric = textOf(value)) {
    std::string trimmed(text::trim(*numeric));
    if (!isDecimalNumber(trimmed)) return std::nullopt;
    number = std::strtod(trimmed.c_str(), nullptr);
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// A text member, absent as null: what every optional text of a written record looks like.
template <class J>
J textOrNull(const std::optional<std::string>& value) {
  return value ? J(*value) : J(nullptr);
}

template <class J>
J booleanOrNull(const std::optional<bool>& value) {
  return value ? J(*value) : J(nullptr);
}

}  // namespace lanternby::json_reading
