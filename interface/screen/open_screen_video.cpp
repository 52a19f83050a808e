/*
 * Chooses how a video is shown: through the bridge page when the app runs inside a host, otherwise
 * with the player API directly in the browser.
 */
#include "bridge_video.h"
#include "browser_video.h"
#include "interface/core/host/host.h"

namespace lanternby::screen {

std::unique_ptr<ScreenVideo> openScreenVideo(Platform& platform, ScreenPorts& ports, NodeId mount,
                                             ScreenVideoOptions options, ScreenVideoDone done,
                                             const std::string& apiBase, const std::string& playerApiUrl) {
  // Only the bridge needs apiBase and only the browser needs playerApiUrl, so each branch leaves
  // one unused.
  if (isInHost(platform))
    return std::make_unique<BridgeVideo>(platform, ports.frames, mount, std::move(options), std::move(done), apiBase);
  return std::make_unique<BrowserVideo>(platform, ports, mount, std::move(options), std::move(done), playerApiUrl);
}

}  // namespace lanternby::screen
