/*
 * Turns a room's parsed JSON into an AnimaManifest, keeping the entries that pass their checks.
 * Small readers for a finite number, a fixed-length tuple and a list of tuples serve the readers
 * for a light and a sky, and readAnimaManifest combines them once the asset paths are rewritten.
 * Failure stays local: a bad light or tuple costs only itself, and a bad sky leaves the sky unset.
 * loadAnimaManifest passes a loaded file through the same reader and hands the result to its
 * callback.
 */
#include "anima_manifest.h"

#include <cmath>

#include "interface/core/vocabulary/asset_url.h"
#include "room_data.h"

namespace lanternby::room {
namespace {

std::optional<double> number(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

template <std::size_t N>
std::optional<std::array<double, N>> tuple(const Json& item) {
  // The length must match exactly: [1, 2, 3] is refused as a pair rather than cut down to one.
  if (!item.is_array() || item.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!item[i].is_number()) return std::nullopt;
    out[i] = item[i].get<double>();
    if (!std::isfinite(out[i])) return std::nullopt;
  }
  return out;
}

template <std::size_t N>
std::vector<std::array<double, N>> tuples(const Json& object, std::string_view key) {
  std::vector<std::array<double, N>> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& item : *it)
    if (auto value = tuple<N>(item)) out.push_back(*value);
  return out;
}

std::optional<AnimaLight> readLight(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = jsonText(value, "id");
  auto x = number(value, "x"), y = number(value, "y"), r = number(value, "r"), period = number(value, "period");
  auto kind = jsonText(value, "kind");
  // Radius and period must be above zero, but x and y have no range check, so a light may lie
  // outside the plate.
  if (!id || id->empty() || !x || !y || !r || *r <= 0 || !period || *period <= 0 || !kind) return std::nullopt;
  if (*kind != "lamp" && *kind != "flame") return std::nullopt;
  return AnimaLight{*id, *x, *y, *r, *period, *kind == "flame" ? LightKind::Flame : LightKind::Lamp};
}

std::optional<AnimaSky> readSky(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto top = number(value, "top"), featherFrom = number(value, "featherFrom"), bottom = number(value, "bottom");
  auto driftPx = number(value, "driftPx"), periodSec = number(value, "periodSec");
  if (!top || !featherFrom || !bottom || *bottom <= *top || !driftPx || !periodSec || *periodSec <= 0)
    return std::nullopt;
  // The last two values are defaults. A missing or unusable source or sourceH keeps them and does
  // not cost the sky.
  AnimaSky sky{tuples<2>(value, "strips"), *top, *featherFrom, *bottom, *driftPx, *periodSec, std::nullopt, 1};
  // A strip needs x1 > x0, so [0.4, 0.4] and [0.6, 0.2] go. The sky is kept even when no strip is
  // left.
  std::erase_if(sky.strips, [](const auto& strip) { return strip[1] <= strip[0]; });
  if (auto source = jsonText(value, "source"); source && !source->empty()) sky.source = *source;
  if (auto sourceH = number(value, "sourceH"); sourceH && *sourceH > 0) sky.sourceH = *sourceH;
  return sky;
}

}  // namespace

std::optional<AnimaManifest> readAnimaManifest(const Json& raw) {
  if (!raw.is_object()) return std::nullopt;
  // The fields below must be read from this rewritten copy, since raw still holds the old paths.
  Json value = assetUrls(raw);
  AnimaManifest anima;
  if (auto lights = value.find("lights"); lights != value.end() && lights->is_array())
    for (const Json& item : *lights)
      if (auto light = readLight(item)) anima.lights.push_back(std::move(*light));
  if (auto field = value.find("field"); field != value.end() && field->is_object()) {
    anima.village = tuples<2>(*field, "village");
    anima.stars = tuples<2>(*field, "stars");
  }
  if (auto sky = value.find("sky"); sky != value.end()) anima.sky = readSky(*sky);
  anima.foliage = tuples<4>(value, "foliage");
  std::erase_if(anima.foliage, [](const auto& box) { return box[2] <= box[0] || box[3] <= box[1]; });
  return anima;
}

void loadAnimaManifest(Platform& platform, const std::string& roomId, std::shared_ptr<AbortSignal> signal,
                       std::function<void(std::optional<AnimaManifest>)> done) {
  loadRoomFile(platform, roomId, "anima.json", std::move(signal), [done = std::move(done)](Result<Json> body) {
    // A failed load and a body that is not an object look the same to the caller: both arrive as
    // nullopt.
    if (!body) return done(std::nullopt);
    done(readAnimaManifest(*body));
  });
}

}  // namespace lanternby::room
