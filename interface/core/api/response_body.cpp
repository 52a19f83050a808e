/*
 * Narrows whatever a service sends to a JSON object, so later member lookups need no check of its
 * shape.
 */
#include "response_body.h"

#include "json_fields.h"

namespace lanternby {

Json readResponseBody(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

std::optional<std::string> serviceErrorText(const Json& body) { return json_fields::nonEmptyText(body, "error"); }

}  // namespace lanternby
