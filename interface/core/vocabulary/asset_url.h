// Where data and media files are fetched from. Their absolute paths ("/rooms/…") are rewritten
// with the build setting runtimeAssetPrefix when the interface is served from elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "json.h"

namespace lanternby {

// Trimmed, one trailing "/" removed.
std::string normaliseAssetPrefix(std::string_view prefix);

// The path with the prefix before it when it is one of the rewritable paths ("/places.json",
// "/rooms/", "/fonts/", "/flags/", "/onboarding/", "/sounds/") and not already prefixed.
std::string assetUrl(std::string_view path, std::string_view prefix);
std::string assetUrl(std::string_view path);  // with the build's runtimeAssetPrefix

// Every text inside the value passed through assetUrl; keys, numbers, booleans, null unchanged.
Json assetUrls(const Json& value, std::string_view prefix);
Json assetUrls(const Json& value);

// "/flags/{code}.svg" through assetUrl. The code is percent-encoded, so a code sent by the
// service can name a flag and nothing else.
std::string flagUrl(std::string_view countryCode, std::string_view prefix);
std::string flagUrl(std::string_view countryCode);

}  // namespace lanternby
