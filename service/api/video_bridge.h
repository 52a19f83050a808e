#pragma once

// The video bridge page the desktop app frames to play videos of the video service:
// GET "/v1/youtube-player?protocol=3#{channel}" and its script. In test runs only
// (`serve --video-player-stand-in`), the page loads a stand-in of the service's player API that
// plays a small local clip instead, and the stand-in and its clip are served.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

struct VideoBridgeSettings {
  std::vector<std::string> frameAncestors;           // origins that may frame the page (the app's)
  std::optional<std::filesystem::path> standInClip;  // set only by --video-player-stand-in
};

namespace video_scripts {
extern const std::string_view kBridge;
extern const std::string_view kPlayerStandIn;
}  // namespace video_scripts

}  // namespace lanternby
