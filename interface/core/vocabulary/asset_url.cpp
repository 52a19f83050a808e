/*
 * Puts the asset prefix in front of paths to data and media files and leaves other texts as they
 * are. assetUrl() normalises the prefix and decides for one path; assetUrls() walks a JSON value
 * and flagUrl() builds a flag path, and both leave the decision to assetUrl(). The overloads
 * without a prefix take it from service::runtimeAssetPrefix().
 */
#include "asset_url.h"

#include "interface/core/service/service_boundary.h"
#include "common/text.h"

namespace lanternby {

namespace {

constexpr std::string_view kRewritable[] = {"/places.json", "/rooms/",      "/fonts/",
                                            "/flags/",      "/onboarding/", "/sounds/"};

bool isRewritable(std::string_view path) {
  for (std::string_view entry : kRewritable)
    if (path.starts_with(entry)) return true;
  return false;
}

}  // namespace

std::string normaliseAssetPrefix(std::string_view prefix) {
  std::string_view trimmed = text::trim(prefix);
  // The paths bring their own leading "/", so a slash kept here would be doubled.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  return std::string(trimmed);
}

std::string assetUrl(std::string_view path, std::string_view rawPrefix) {
  std::string prefix = normaliseAssetPrefix(rawPrefix);
  if (prefix.empty()) return std::string(path);
  // Makes a second call harmless. Without the added "/", a prefix "/room" would take "/rooms/a" as
  // already prefixed.
  if (path.starts_with(prefix + "/")) return std::string(path);
  if (!isRewritable(path)) return std::string(path);
  return prefix + std::string(path);
}

std::string assetUrl(std::string_view path) { return assetUrl(path, service::runtimeAssetPrefix()); }

// Returns a rebuilt copy; the recursion goes as deep as the value is nested.
Json assetUrls(const Json& value, std::string_view prefix) {
  if (value.is_string()) return assetUrl(value.get_ref<const std::string&>(), prefix);
  if (value.is_array()) {
    Json result = Json::array();
    for (const Json& item : value) result.push_back(assetUrls(item, prefix));
    return result;
  }
  if (value.is_object()) {
    Json result = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) result[it.key()] = assetUrls(it.value(), prefix);
    return result;
  }
  return value;
}

Json assetUrls(const Json& value) { return assetUrls(value, service::runtimeAssetPrefix()); }

std::string flagUrl(std::string_view countryCode, std::string_view prefix) {
  return assetUrl("/flags/" + text::encodeUriComponent(countryCode) + ".svg", prefix);
}

std::string flagUrl(std::string_view countryCode) { return flagUrl(countryCode, service::runtimeAssetPrefix()); }

}  // namespace lanternby
