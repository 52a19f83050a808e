// What the interface fixes about the Lanternby service: the paths it calls and the build-time
// settings that say where the service is. The settings are CMake cache variables
// (LANTERNBY_API_URL, ...) written into a generated header when the build is configured.
#pragma once

#include <string>
#include <string_view>

namespace lanternby::service {

// --- build-time settings (as configured, untrimmed; the users trim them) ---
std::string_view apiUrl();              // API origin; empty: derived (see the session's apiBase)
std::string_view presenceUrl();         // presence WebSocket address; empty: derived
std::string_view runtimeAssetPrefix();  // origin or path put before data and media paths
std::string_view clientVersion();       // the browser build's version; may be empty
std::string_view communityUrl();        // the community (Discord) address
std::string_view webBuildId();          // this web build's id; empty: the web update check is off
// The service's origins built into the application, used when neither the settings nor the
// page's own address give one (inside the host, whose pages are not served over the web).
std::string_view builtInApiOrigin();    // "https://…" (or a loopback "http://…" in local builds)
std::string_view builtInPresenceUrl();  // "wss://…/presence" (or "ws://…" in local builds)

// The version the browser build reports: clientVersion, or "0.1.0" when it is unset.
inline constexpr char kFallbackVersion[] = "0.1.0";
std::string browserClientVersion();

// --- paths ---
namespace path {
inline constexpr char kAuthChallenge[] = "/v1/auth/challenge";
inline constexpr char kAuthSession[] = "/v1/auth/session";
inline constexpr char kMe[] = "/v1/me";
inline constexpr char kMyProfile[] = "/v1/me/profile";
inline constexpr char kMyBlocks[] = "/v1/me/blocks";
inline constexpr char kMyMutes[] = "/v1/me/mutes";
inline constexpr char kMyAvatar[] = "/v1/me/avatar";
inline constexpr char kMyProfileLinks[] = "/v1/me/profile-links";
inline constexpr char kMyProfileHistory[] = "/v1/me/profile-history";
inline constexpr char kMyConversationPolicy[] = "/v1/me/conversation-policy";
inline constexpr char kReports[] = "/v1/reports";
inline constexpr char kModerationChallenge[] = "/v1/moderation/challenge";
inline constexpr char kModerationAction[] = "/v1/moderation/action";
inline constexpr char kModerationBan[] = "/v1/moderation/ban";
inline constexpr char kConversations[] = "/v1/conversations";
inline constexpr char kProfiles[] = "/v1/profiles";  // + "/{id}"
inline constexpr char kAvatars[] = "/v1/avatars/";   // avatar paths the service hands out
inline constexpr char kProductActions[] = "/v1/product-actions";
inline constexpr char kYoutubePlayer[] = "/v1/youtube-player";
inline constexpr char kPresence[] = "/presence";  // the WebSocket, on the page's own host
inline constexpr char kPresenceDeparting[] = "/v1/presence/departing";
inline constexpr char kWebVersion[] = "/web-version.json";  // the deployed web build's record
}  // namespace path

// "/v1/profiles/{id}" with the id percent-encoded.
std::string profilePath(std::string_view accountId);

}  // namespace lanternby::service
