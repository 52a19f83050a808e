/*
 * Reads the two profile settings bodies into typed values, or answers with one error code for each
 * body whatever rule was broken; members other than the expected ones are ignored.
 */
#include "service/api/profile_bodies.h"

#include "service/base/json.h"

#include <algorithm>

namespace lanternby {

ApiResult<std::vector<ProfileLink>> parseProfileLinksRequest(std::string_view body) {
  auto invalid = [] { return apiError("invalid-profile-links", 400); };
  auto json = parseJsonObject(body);
  const Json* list = json ? jsonMember(*json, "links") : nullptr;
  if (!list || !list->is_array() || list->size() > kProfileLinksMax) return invalid();
  std::vector<ProfileLink> links;
  for (const Json& entry : *list) {
    auto url = entry.is_object() ? jsonText(entry, "url") : std::nullopt;
    // An address above the limit is refused as written, whatever its normalised form would be.
    if (!url || url->size() > kProfileLinkUrlMax) return invalid();
    auto link = recognizeLink(*url);
    if (!link) return invalid();
    // Compared after recognizeLink, so two spellings that normalise to the same address count as a
    // repeat and refuse the whole list. An empty list passes and gives an empty vector.
    bool twice =
        std::any_of(links.begin(), links.end(), [&](const ProfileLink& kept) { return kept.url == link->url; });
    if (twice) return invalid();
    links.push_back(std::move(*link));
  }
  return links;
}

ApiResult<bool> parseProfileHistoryRequest(std::string_view body) {
  auto json = parseJsonObject(body);
  auto visible = json ? jsonBool(*json, "visible") : std::nullopt;
  // Tests whether a boolean was read, not its value: {"visible": false} passes and returns false.
  if (!visible) return apiError("invalid-profile-history", 400);
  return *visible;
}

}  // namespace lanternby
