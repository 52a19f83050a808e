// What the desktop host tells each page load about this run, with its bridge: the service it talks
// to (chosen when the host starts, so the interface, the host's authentication and the pages'
// policy name the same one) and where the host draws window buttons over the page. Nothing in a
// browser.
#pragma once

#include <optional>
#include <string>

#include "interface/platform/platform.h"

namespace lanternby {

struct HostPageSettings {
  std::string serviceOrigin;  // "https://…", or "http://…" for a service on this machine; empty: none
  std::string presenceUrl;    // "wss://…/presence" or "ws://…/presence"; empty: none
  // Width in CSS pixels of the window buttons drawn over the page's top-left corner.
  std::optional<int> windowControlsWidth;
};

// The settings as given, or none at all when any of them breaks its rule (a host that sends a
// broken record is not half believed).
HostPageSettings hostPageSettings(Platform& platform);

}  // namespace lanternby
