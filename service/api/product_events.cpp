#include "service/api/product_events.h"

#include "service/base/json.h"

#include <algorithm>
#include <array>

namespace lanternby {

namespace {

constexpr std::array<std::string_view, 16> kEvents = {
    "screen opened",
    "screen video selected",
    "screen playback started",
    "screen paused",
    "screen resumed",
    "screen stopped",
    "shared screen selected",
    "shared screen playback started",
    "screen sharing enabled",
    "screen sharing disabled",
    "screen muted",
    "screen unmuted",
    "room music muted",
    "room music unmuted",
    "room sounds muted",
    "room sounds unmuted",
};
constexpr std::array<std::string_view, 9> kShelves = {"lofi",   "nature",  "firelight", "games",   "anime",
                                                      "movies", "fantasy", "music",     "journeys"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool carriesSource(std::string_view event) {
  return event == "screen video selected" || event == "screen playback started";
}

}  // namespace

ApiResult<ProductEvent> parseProductEvent(std::string_view body) {
  auto invalid = [] { return apiError("invalid-product-action", 400); };
  auto json = parseJsonObject(body);
  if (!json) return invalid();
  for (const auto& [key, value] : json->items())
    if (key != "event" && key != "properties") return invalid();
  auto event = jsonText(*json, "event");
  if (!event || !oneOf(kEvents, *event)) return invalid();
  ProductEvent result{*event, std::nullopt, std::nullopt};

  const Json* properties = jsonMember(*json, "properties");
  bool present = properties && !properties->is_null();
  if (!carriesSource(*event)) {
    if (present) return invalid();
    return result;
  }
  if (!present || !properties->is_object()) return invalid();
  auto source = jsonText(*properties, "source");
  if (source == "catalogue") {
    auto shelf = jsonText(*properties, "shelf");
    if (properties->size() != 2 || !shelf || !oneOf(kShelves, *shelf)) return invalid();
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
