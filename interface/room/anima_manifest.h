// The room's "anima.json": its lamps and flames, the village lights and stars, the sky behind the
// window panes and the distant foliage, all in plate coordinates. Read field by field; a member
// that breaks its rule is left out, and a file that is not an object gives nothing.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "interface/core/vocabulary/json.h"
#include "interface/platform/platform.h"

namespace lanternby::room {

enum class LightKind { Lamp, Flame };

struct AnimaLight {
  std::string id;
  double x = 0, y = 0;
  double r = 0;       // glow radius as a fraction of the plate width
  double period = 1;  // seconds of one flicker loop in the porthole
  LightKind kind = LightKind::Lamp;
  bool operator==(const AnimaLight&) const = default;
};

struct AnimaSky {
  std::vector<std::array<double, 2>> strips;  // [x0, x1] of each pane
  double top = 0, featherFrom = 0, bottom = 0;
  double driftPx = 0;                 // plate pixels
  double periodSec = 1;               // half of one drift cycle
  std::optional<std::string> source;  // none: the plate itself
  double sourceH = 1;                 // of the plate height
  bool operator==(const AnimaSky&) const = default;
};

struct AnimaManifest {
  std::vector<AnimaLight> lights;
  std::vector<std::array<double, 2>> village, stars;
  std::optional<AnimaSky> sky;
  std::vector<std::array<double, 4>> foliage;
  bool operator==(const AnimaManifest&) const = default;
};

// Asset paths come back rewritten for the build's asset prefix.
std::optional<AnimaManifest> readAnimaManifest(const Json& value);

// "/rooms/{roomId}/anima.json"; nothing (not an error the user sees) when it cannot be read.
void loadAnimaManifest(Platform& platform, const std::string& roomId, std::shared_ptr<AbortSignal> signal,
                       std::function<void(std::optional<AnimaManifest>)> done);

}  // namespace lanternby::room
