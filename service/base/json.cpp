/*
 * Parses and writes JSON without raising errors, and reads single members by type. The typed
 * readers all go through jsonMember, so an absent key, a wrong type and a parent that is no object
 * give the same empty answer.
 */
#include "service/base/json.h"

namespace lanternby {

std::optional<Json> parseJsonObject(std::string_view text) {
  // The last argument turns exceptions off; a syntax error then yields a discarded value, which
  // the next line tests.
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::string toJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The pointer leads into the object itself. It must not be used after the object is gone or has
// had members added or removed.
const Json* jsonMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> jsonText(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// A number written as 5.0 is held as floating point and gives nothing; it is not rounded.
std::optional<std::int64_t> jsonInteger(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value->get<std::uint64_t>());
  return std::nullopt;
}

}  // namespace lanternby
