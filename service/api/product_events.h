#pragma once

// Anonymous usage events from the screen and the room's sound controls: one validated event per
// request, stored without anything that names the person.

#include "service/base/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

struct ProductEvent {
  std::string event;  // one of the sixteen names
  // Only "screen video selected" and "screen playback started" carry where the video came from:
  // "catalogue" (with its shelf), "recent" or "link".
  std::optional<std::string> source;
  std::optional<std::string> shelf;
};

// POST "/v1/product-actions": {event, properties?}. "invalid-product-action" (400).
ApiResult<ProductEvent> parseProductEvent(std::string_view body);

}  // namespace lanternby
