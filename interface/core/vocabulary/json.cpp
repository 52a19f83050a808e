/*
 * Wraps nlohmann-json so that bad input comes back as an empty optional, false or replacement
 * characters.
 */
#include "json.h"

namespace lanternby {

std::optional<Json> parseJson(std::string_view text) {
  // With exceptions off, a failed parse gives a discarded value. The valid text "null" is not
  // discarded, so callers can tell it from a failure.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string writeJson(const Json& value) {
  // An indent of -1 writes everything on one line.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::optional<std::string> jsonText(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool jsonIsTrue(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto found = object.find(key);
  // The end check must come first, since an end iterator cannot be dereferenced.
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace lanternby
