/*
 * Gives access to the constants of the generated settings header and derives two values from them
 * and the fixed paths. The settings are returned as configured; only browserClientVersion trims.
 */
#include "service_boundary.h"

#include "common/text.h"
#include "service_settings.h"  // generated

namespace lanternby::service {

std::string_view apiUrl() { return configured::kApiUrl; }
std::string_view presenceUrl() { return configured::kPresenceUrl; }
std::string_view runtimeAssetPrefix() { return configured::kRuntimeAssetPrefix; }
std::string_view clientVersion() { return configured::kClientVersion; }
std::string_view communityUrl() { return configured::kCommunityUrl; }
std::string_view webBuildId() { return configured::kWebBuildId; }
std::string_view builtInApiOrigin() { return configured::kBuiltInApiOrigin; }
std::string_view builtInPresenceUrl() { return configured::kBuiltInPresenceUrl; }

std::string browserClientVersion() {
  // Trimming comes first, so a version made only of spaces also falls back to "0.1.0".
  std::string_view version = text::trim(clientVersion());
  return std::string(version.empty() ? std::string_view(kFallbackVersion) : version);
}

std::string profilePath(std::string_view accountId) {
  // Encoding turns a "/" in the id into %2F, so the id stays one path segment.
  return std::string(path::kProfiles) + "/" + text::encodeUriComponent(accountId);
}

}  // namespace lanternby::service
