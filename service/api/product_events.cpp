/*
 * Turns a request body into one ProductEvent, or into the same 400 whatever the reason, checking
 * the keys, then the name, then the properties which that name calls for.
 */
#include "service/api/product_events.h"

#include "common/product_events.h"
#include "service/base/json.h"

#include <algorithm>
#include <array>

namespace lanternby {

ApiResult<ProductEvent> parseProductEvent(std::string_view body) {
  auto invalid = [] { return apiError("invalid-product-action", 400); };
  auto json = parseJsonObject(body);
  if (!json) return invalid();
  for (const auto& [key, value] : json->items())
    if (key != "event" && key != "properties") return invalid();
  auto event = jsonText(*json, "event");
  if (!event || !product_events::isName(*event)) return invalid();
  ProductEvent result{*event, std::nullopt, std::nullopt};

  const Json* properties = jsonMember(*json, "properties");
  bool present = properties && !properties->is_null();
  // For a name that carries no source, "properties" may be missing or null, but even an empty
  // object is refused.
  if (!product_events::carriesSource(*event)) {
    if (present) return invalid();
    return result;
  }
  if (!present || !properties->is_object()) return invalid();
  auto source = jsonText(*properties, "source");
  // The size tests refuse extra keys: "catalogue" needs exactly source and shelf, the other two
  // exactly source. A missing source equals none of the three, so it ends as invalid and the
  // dereference below is sound.
  if (source == "catalogue") {
    auto shelf = jsonText(*properties, "shelf");
    if (properties->size() != 2 || !shelf || !product_events::isShelf(*shelf)) return invalid();
    result.shelf = *shelf;
  } else if (source != "recent" && source != "link") {
    return invalid();
  } else if (properties->size() != 1) {
    return invalid();
  }
  result.source = *source;
  return result;
}

}  // namespace lanternby
