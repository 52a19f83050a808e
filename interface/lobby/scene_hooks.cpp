#include "scene_hooks.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "interface/lobby/porthole.h"
#include "interface/room/crossing.h"

namespace lanternby {
namespace {

// "crossAt" freezes the crossing at one progress for design review.
std::optional<double> fixedCrossing(const PageLocation& location) {
  auto text = location.queryParam("crossAt");
  if (!text || text->empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

LobbyHooks sceneLobbyHooks(Platform& platform) {
  auto assets = std::make_shared<PortholeAssets>(platform);
  LobbyHooks hooks;
  hooks.createPorthole = [&platform, assets](NodeId disc, const room::RoomManifest& manifest,
                                             std::function<void(std::unique_ptr<PortholeView>)> done) {
    return createPorthole(platform, *assets, disc, manifest, room::sceneTuning(platform.page.location()),
                          [done = std::move(done)](std::unique_ptr<Porthole> view) { done(std::move(view)); });
  };
  hooks.startCrossing = [&platform](PortholeView& view, const Place&, std::function<void()> done) -> Registration {
    room::CrossingSource* source = view.crossingSource();
    if (!source) {
      done();
      return {};
    }
    NodeId container = platform.dom.closest(source->canvas(), ".lobby");
    if (!container) container = platform.dom.body();
    PageLocation location = platform.page.location();
    auto crossing = std::make_shared<room::Crossing>(platform, container, *source, room::sceneTuning(location),
                                                     fixedCrossing(location), std::move(done));
    return Registration([crossing]() mutable { crossing.reset(); });
  };
  return hooks;
}

}  // namespace lanternby
