// A room's "immersive.json": where the screen hangs on the rear wall, how it is framed and which
// video the room features. Every check names the field that broke it; the first broken field is
// the one reported.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "common/result.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::screen {

// [x, y, width, height] in plate coordinates.
struct PlateRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PlateRect&) const = default;
};

struct ScreenRig {
  std::optional<std::string> frameMaterialHorizontal, frameMaterialVertical;
  std::string rearWallForeground;
  PlateRect screen;
  std::optional<PlateRect> screenHome;
  PlateRect screenCanvas;
  std::optional<double> screenLowline;
  bool operator==(const ScreenRig&) const = default;
};

struct FeaturedVideo {
  std::string title;
  std::string youtubeVideoId;
  std::array<double, 3> tint{};
  bool operator==(const FeaturedVideo&) const = default;
};

struct ImmersiveManifest {
  std::string room;
  ScreenRig rig;
  FeaturedVideo featuredVideo;
  bool operator==(const ImmersiveManifest&) const = default;
};

// The paths are checked as written; prefix them afterwards (withAssetPrefix).
Result<ImmersiveManifest> parseImmersiveManifest(const Json& value);
ImmersiveManifest withAssetPrefix(ImmersiveManifest manifest, std::string_view prefix);

// 6 to 20 characters of A–Z, a–z, 0–9, "_" and "-".
bool isManifestVideoId(std::string_view id);

}  // namespace lanternby::screen
