// The lake's data ("environment.json"): the water layers drawn over the plate, read field by
// field, and the arithmetic the renderer draws them with — the room clock every window of a
// place shares, the shimmer's noise phases at a room time, and where a layer lands on the canvas.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/vocabulary/json.h"
#include "common/result.h"
#include "stage_geometry.h"

namespace lanternby::room {

// [x0, y0, x1, y1] in plate coordinates: corners, not a size.
struct PlateBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PlateBox&) const = default;
};

struct WaterVideoLayer {
  std::string motion;       // the loop of the water region
  double playbackRate = 1;  // clamped to 0.1…4
  double strength = 1;      // 0…1, multiplies the mask's motion weight
  bool operator==(const WaterVideoLayer&) const = default;
};

struct WaterShimmerLayer {
  std::string noise;
  double sourceWidth = 0, sourceHeight = 0;
  std::array<double, 2> patternSizePx{}, flowA{}, flowB{}, displacePx{};
  double shimmer = 0, glint = 0, seed = 0;
  bool operator==(const WaterShimmerLayer&) const = default;
};

struct EnvironmentLayer {
  std::string id;
  double z = 0;
  std::string source, mask;  // the plate's pixels of the region; coverage (red) and motion weight (green)
  PlateBox rect;
  std::optional<WaterVideoLayer> video;  // exactly one of the two
  std::optional<WaterShimmerLayer> shimmer;
  bool operator==(const EnvironmentLayer&) const = default;
};

struct EnvironmentManifest {
  double fps = 20;                       // with focus; at least 1
  double backgroundFps = 8;              // without; at least 1
  std::vector<EnvironmentLayer> layers;  // in ascending z
  bool operator==(const EnvironmentManifest&) const = default;
};

// Errors: "unsupported environment v<version>" for any version but 1, "environment has no
// usable layers" when no layer survives. A layer with a broken member is left out; asset paths
// are taken as they stand (the caller resolves them).
Result<EnvironmentManifest> readEnvironmentManifest(const Json& value);

// Room time in seconds at a frame time (ms): the service's clock once synchronised, so that two
// windows of one place draw the same phase; the frame clock until then.
class RoomClock {
 public:
  // Ignored unless both are finite.
  void synchronize(double serviceTimeMs, double frameTimeMs);
  double seconds(double frameTimeMs) const;
  bool synchronized() const { return m_serviceTimeMs.has_value(); }

 private:
  std::optional<double> m_serviceTimeMs;
  double m_syncedAtMs = 0;
};

// The two noise samples' phases of a shimmer layer at room time T (each component in 0…1).
struct ShimmerPhases {
  std::array<double, 2> a{}, b{};
};
ShimmerPhases shimmerPhases(const WaterShimmerLayer& layer, double roomSeconds);

// The canvas over every layer: the union of their rectangles through the stage, in logical px.
struct CanvasBounds {
  double left = 0, top = 0, width = 1, height = 1;
  bool operator==(const CanvasBounds&) const = default;
};
CanvasBounds environmentBounds(const std::vector<EnvironmentLayer>& layers, const StageRect& stage);
// Backing pixels for a logical size: at most 1.5 device pixels per logical pixel, at least 1.
int environmentBackingSize(double logical, double devicePixelRatio);

// A layer's GL viewport on a canvas of that backing width (x, y from the bottom left, w, h).
struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Viewport&) const = default;
};
Viewport layerViewport(const EnvironmentLayer& layer, const StageRect& stage, const CanvasBounds& bounds,
                       int backingWidth);

}  // namespace lanternby::room
