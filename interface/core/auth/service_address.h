// Where the service is: the build-time settings, the API base and avatar addresses.
#pragma once

#include <string>
#include <string_view>

#include "interface/platform/page.h"
#include "interface/platform/platform.h"

namespace lanternby {

struct ServiceSettings {
  std::string apiUrl;              // empty: not set
  std::string presenceUrl;         // empty: not set
  std::string clientVersion;       // the browser build's version; empty: not set
  std::string builtInApiOrigin;    // the service's origin built into the application
  std::string builtInPresenceUrl;  // its presence address

  // The values this build was configured with (the service boundary's build-time settings).
  static ServiceSettings fromBuild();
  // What a window uses: inside the desktop host, the service the host chose for this run (which its
  // authentication and its pages' policy use too) takes the place of the build's; in a browser the
  // build's settings.
  static ServiceSettings forWindow(Platform& platform);
};

inline constexpr char kAvatarPathPrefix[] = "/v1/avatars/";

// The page was loaded over the web (http or https).
bool isWebPage(const PageLocation& page);

// The API base, resolved afresh on every use: the apiUrl setting, else the presenceUrl setting
// turned into its HTTP form, else a web page's own origin, else the built-in origin.
std::string apiBase(const ServiceSettings& settings, const PageLocation& page);

// A service avatar path made absolute against the API base; anything else unchanged.
std::string avatarAddress(std::string_view address, std::string_view apiBase);

}  // namespace lanternby
