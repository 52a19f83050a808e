/*
 * Works out which service addresses a window uses. Settings start from the build's values, and
 * forWindow replaces them when the host names a service of its own. apiBase then takes the first
 * source that yields an address from those settings and the page, and avatarAddress joins service
 * avatar paths to such a base. No result is kept here, so changed settings or another page count
 * from the next call.
 */
#include "service_address.h"

#include "interface/core/host/host_settings.h"
#include "interface/core/service/service_boundary.h"
#include "common/text.h"

namespace lanternby {

bool isWebPage(const PageLocation& page) { return page.protocol == "http:" || page.protocol == "https:"; }

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size check comes first because the subtraction would wrap around for a text shorter than
  // the suffix, and substr would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

ServiceSettings ServiceSettings::fromBuild() {
  ServiceSettings settings;
  settings.apiUrl = service::apiUrl();
  settings.presenceUrl = service::presenceUrl();
  settings.clientVersion = service::clientVersion();
  settings.builtInApiOrigin = service::builtInApiOrigin();
  settings.builtInPresenceUrl = service::builtInPresenceUrl();
  return settings;
}

ServiceSettings ServiceSettings::forWindow(Platform& platform) {
  ServiceSettings settings = fromBuild();
  HostPageSettings host = hostPageSettings(platform);
  if (!host.serviceOrigin.empty()) {
    // The built-in origin is replaced too, so the build's own cannot come back as a later
    // fallback.
    settings.apiUrl = settings.builtInApiOrigin = host.serviceOrigin;
    // A presence address the host did not give follows its service, not the build's.
    std::string presence = host.presenceUrl;
    if (presence.empty())
      presence = (host.serviceOrigin.rfind("https:", 0) == 0 ? "wss:" + host.serviceOrigin.substr(6)
                                                             : "ws:" + host.serviceOrigin.substr(5)) +
                 "/presence";
    settings.presenceUrl = settings.builtInPresenceUrl = presence;
  }
  return settings;
}

std::string apiBase(const ServiceSettings& settings, const PageLocation& page) {
  std::string apiUrl(text::trim(settings.apiUrl));
  if (!apiUrl.empty()) {
    if (apiUrl.back() == '/') apiUrl.pop_back();
    return apiUrl;
  }
  std::string presenceUrl(text::trim(settings.presenceUrl));
  if (!presenceUrl.empty()) {
    if (text::startsWithIgnoringAsciiCase(presenceUrl, "wss:"))
      presenceUrl = "https:" + presenceUrl.substr(4);
    else if (text::startsWithIgnoringAsciiCase(presenceUrl, "ws:"))
      presenceUrl = "http:" + presenceUrl.substr(3);
    if (endsWith(presenceUrl, "/presence/"))
      presenceUrl.resize(presenceUrl.size() - 10);
    else if (endsWith(presenceUrl, "/presence"))
      presenceUrl.resize(presenceUrl.size() - 9);
    return presenceUrl;
  }
  if (isWebPage(page)) return page.origin;
  return settings.builtInApiOrigin;
}

std::string avatarAddress(std::string_view address, std::string_view apiBase) {
  // sizeof counts the closing null, hence the minus one. substr stops at the end of a short or
  // empty address, which then simply fails to match.
  if (address.substr(0, sizeof(kAvatarPathPrefix) - 1) != kAvatarPathPrefix) return std::string(address);
  // An absolute path keeps only the scheme and authority of the base.
  std::size_t scheme = apiBase.find("://");
  if (scheme == std::string_view::npos) return std::string(address);
  std::size_t pathStart = apiBase.find_first_of("/?#", scheme + 3);
  std::string_view origin = apiBase.substr(0, pathStart);
  return std::string(origin) + std::string(address);
}

}  // namespace lanternby
