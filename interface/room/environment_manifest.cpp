/*
 * Turns the lake's JSON into checked layers and computes where and in which phase they are drawn.
 * The small readers at the top return an empty optional for a missing or malformed member;
 * readLayer combines them and readEnvironmentManifest keeps the layers that pass, sorted by z. The
 * remaining functions are plain arithmetic on that result: RoomClock gives a room time,
 * shimmerPhases turns it into texture offsets, and environmentBounds, environmentBackingSize and
 * layerViewport lead from plate coordinates to GL pixels. They rely on what the readers have
 * checked, such as positive pattern sizes and boxes with an area.
 */
#include "environment_manifest.h"

#include <algorithm>
#include <cmath>

namespace lanternby::room {
namespace {

// Absent, wrongly typed and non-finite values all look the same to the caller. Readers of optional
// members therefore test contains first, to tell a missing value from a broken one.
std::optional<double> number(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// An empty string counts as missing, since it cannot name an asset or a layer.
std::optional<std::string> path(const Json& object, std::string_view key) {
  auto value = jsonText(object, key);
  return value && !value->empty() ? value : std::nullopt;
}

std::optional<std::array<double, 2>> pair(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 2) return std::nullopt;
  std::array<double, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& item = (*it)[i];
    if (!item.is_number() || !std::isfinite(item.get<double>())) return std::nullopt;
    out[i] = item.get<double>();
  }
  return out;
}

// The corners must lie in 0…1 and be strictly ordered, so each accepted box has an area. [0.5,
// 0.3, 0.4, 0.35] is refused because 0.4 is not right of 0.5.
std::optional<PlateBox> plateBox(const Json& object) {
  auto it = object.find("rect");
  if (it == object.end() || !it->is_array() || it->size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& item = (*it)[i];
    if (!item.is_number()) return std::nullopt;
    v[i] = item.get<double>();
    if (!std::isfinite(v[i]) || v[i] < 0 || v[i] > 1) return std::nullopt;
  }
  if (v[2] <= v[0] || v[3] <= v[1]) return std::nullopt;
  return PlateBox{v[0], v[1], v[2], v[3]};
}

// The two optional members treat an out-of-range number differently: a rate of 9 is clamped to 4,
// while a strength of 1.2 rejects the whole layer. A non-number rejects it in both cases.
std::optional<WaterVideoLayer> readVideo(const Json& value) {
  auto motion = path(value, "motion");
  if (!motion) return std::nullopt;
  WaterVideoLayer video{*motion};
  if (value.contains("playbackRate")) {
    auto rate = number(value, "playbackRate");
    if (!rate) return std::nullopt;
    video.playbackRate = std::clamp(*rate, 0.1, 4.0);
  }
  if (value.contains("strength")) {
    auto strength = number(value, "strength");
    if (!strength || *strength < 0 || *strength > 1) return std::nullopt;
    video.strength = *strength;
  }
  return video;
}

// Apart from the seed each member is required, and one broken member rejects the layer.
std::optional<WaterShimmerLayer> readShimmer(const Json& value) {
  auto noise = path(value, "noise");
  auto size = value.find("sourceSize");
  auto pattern = pair(value, "patternSizePx");
  auto flowA = pair(value, "flowA");
  auto flowB = pair(value, "flowB");
  auto displace = pair(value, "displacePx");
  auto shimmer = number(value, "shimmer");
  auto glint = number(value, "glint");
  if (!noise || size == value.end() || !size->is_object() || !pattern || !flowA || !flowB || !displace || !shimmer ||
      !glint)
    return std::nullopt;
  auto w = number(*size, "w");
  auto h = number(*size, "h");
  // shimmerPhases divides by the pattern size, so zero must be stopped here.
  if (!w || !h || *w <= 0 || *h <= 0 || (*pattern)[0] <= 0 || (*pattern)[1] <= 0) return std::nullopt;
  double seed = 0;
  if (value.contains("seed")) {
    auto given = number(value, "seed");
    if (!given) return std::nullopt;
    seed = *given;
  }
  return WaterShimmerLayer{*noise, *w, *h, *pattern, *flowA, *flowB, *displace, *shimmer, *glint, seed};
}

// The kind decides which of video and shimmer is filled, so a returned layer has exactly one of
// them. Drawing code relies on this when it dereferences shimmer for a layer without video.
std::optional<EnvironmentLayer> readLayer(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = path(value, "id");
  auto kind = jsonText(value, "kind");
  auto z = number(value, "z");
  auto source = path(value, "source");
  auto mask = path(value, "mask");
  auto rect = plateBox(value);
  if (!id || !kind || !z || !source || !mask || !rect) return std::nullopt;
  EnvironmentLayer layer{*id, *z, *source, *mask, *rect, std::nullopt, std::nullopt};
  if (*kind == "waterVideo") {
    layer.video = readVideo(value);
    if (!layer.video) return std::nullopt;
  } else if (*kind == "waterShimmer") {
    layer.shimmer = readShimmer(value);
    if (!layer.shimmer) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return layer;
}

// Rounds toward minus infinity, so negative values wrap upward: -0.25 gives 0.75, where fmod would
// keep the sign.
double fractionalPart(double value) { return value - std::floor(value); }

}  // namespace

Result<EnvironmentManifest> readEnvironmentManifest(const Json& value) {
  if (!value.is_object()) return makeError("environment has no usable layers");
  // The comparison is numeric, so 1.0 passes as well as 1. A missing version, or one that is an
  // array or object, is reported as "v?".
  auto version = value.find("version");
  if (version == value.end() || !version->is_number() || version->get<double>() != 1)
    return makeError("unsupported environment v" +
                     (version != value.end() && version->is_primitive() ? version->dump() : std::string("?")));
  EnvironmentManifest manifest;
  // The frame interval is 1000 divided by this rate, so the floor of 1 also rules out a division
  // by zero.
  if (auto fps = number(value, "fps")) manifest.fps = std::max(1.0, *fps);
  // Must follow the clamp of fps: a given 0.5 becomes 1, and the background default is then min(8,
  // 1) = 1. An explicit backgroundFps replaces it and may exceed fps.
  manifest.backgroundFps = std::min(8.0, manifest.fps);
  if (auto background = number(value, "backgroundFps")) manifest.backgroundFps = std::max(1.0, *background);
  auto layers = value.find("layers");
  if (layers != value.end() && layers->is_array())
    for (const Json& item : *layers)
      if (auto layer = readLayer(item)) manifest.layers.push_back(std::move(*layer));
  if (manifest.layers.empty()) return makeError("environment has no usable layers");
  // Stable, so layers of equal z keep the order they have in the file.
  std::stable_sort(manifest.layers.begin(), manifest.layers.end(),
                   [](const EnvironmentLayer& a, const EnvironmentLayer& b) { return a.z < b.z; });
  return manifest;
}

// The two times describe one instant and are stored as a pair. A later call replaces the pair, and
// a non-finite argument leaves the earlier one in force.
void RoomClock::synchronize(double serviceTimeMs, double frameTimeMs) {
  if (!std::isfinite(serviceTimeMs) || !std::isfinite(frameTimeMs)) return;
  m_serviceTimeMs = serviceTimeMs;
  m_syncedAtMs = frameTimeMs;
}

// Adds the frame time passed since the synchronisation: 1,000,000 ms taken at frame time 5000
// reads as 1004 s at frame time 9000.
double RoomClock::seconds(double frameTimeMs) const {
  if (!m_serviceTimeMs) return frameTimeMs / 1000;
  return (*m_serviceTimeMs + (frameTimeMs - m_syncedAtMs)) / 1000;
}

// Flow divided by pattern size is the drift in tiles per second, and the factors on the seed give
// the four components different starting points. Wrapping in double precision matters because the
// renderer narrows the result to float, where a room time counted from a distant epoch would
// swallow the fraction.
ShimmerPhases shimmerPhases(const WaterShimmerLayer& layer, double t) {
  const double s = layer.seed;
  const auto& size = layer.patternSizePx;
  return {{fractionalPart(s + t * layer.flowA[0] / size[0]), fractionalPart(1.73 * s + t * layer.flowA[1] / size[1])},
          {fractionalPart(2.19 * s + t * layer.flowB[0] / size[0]),
           fractionalPart(3.11 * s + t * layer.flowB[1] / size[1])}};
}

CanvasBounds environmentBounds(const std::vector<EnvironmentLayer>& layers, const StageRect& stage) {
  if (layers.empty()) return {stage.x, stage.y, 1, 1};
  // Starts as an inverted box, so the first layer sets all four edges.
  double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  for (const auto& layer : layers) {
    x0 = std::min(x0, layer.rect.x0);
    y0 = std::min(y0, layer.rect.y0);
    x1 = std::max(x1, layer.rect.x1);
    y1 = std::max(y1, layer.rect.y1);
  }
  return {stage.x + x0 * stage.w, stage.y + y0 * stage.h, std::max(1.0, (x1 - x0) * stage.w),
          std::max(1.0, (y1 - y0) * stage.h)};
}

// A logical size of 244 gives 366 pixels on a display of ratio 2, because the ratio is capped at
// 1.5.
int environmentBackingSize(double logical, double devicePixelRatio) {
  double ratio = std::min(usableDevicePixelRatio(devicePixelRatio), 1.5);
  return std::max(1, static_cast<int>(std::lround(logical * ratio)));
}

Viewport layerViewport(const EnvironmentLayer& layer, const StageRect& stage, const CanvasBounds& bounds,
                       int backingWidth) {
  // One factor, taken from the width, serves both axes.
  double k = backingWidth / std::max(1.0, bounds.width);
  double left = stage.x + layer.rect.x0 * stage.w - bounds.left;
  double top = stage.y + layer.rect.y0 * stage.h - bounds.top;
  double width = (layer.rect.x1 - layer.rect.x0) * stage.w;
  double height = (layer.rect.y1 - layer.rect.y0) * stage.h;
  auto round = [](double v) { return static_cast<int>(std::lround(v)); };
  // The y is measured from the canvas's lower edge. With bounds 52 high, a layer at top 17 with
  // height 16 starts at 52 - 17 - 16 = 19, times k.
  return {round(left * k), round((bounds.height - top - height) * k), round(width * k), round(height * k)};
}

}  // namespace lanternby::room
