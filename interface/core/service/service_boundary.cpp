#include "service_boundary.h"

#include "interface/core/vocabulary/text.h"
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
  std::string_view version = text::trim(clientVersion());
  return std::string(version.empty() ? std::string_view(kFallbackVersion) : version);
}

std::string profilePath(std::string_view accountId) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = std::string(path::kProfiles) + "/";
  for (unsigned char c : accountId) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace lanternby::service
