/*
 * Builds the hooks that give the lobby a live porthole and the crossing into a room. The porthole
 * hook owns the picture cache through a shared pointer, so copies of the hook share one cache.
 * Both hooks keep a reference to the platform, which must outlive them.
 */
#include "scene_hooks.h"

#include <memory>

#include "interface/lobby/porthole.h"
#include "interface/room/crossing.h"
#include "interface/room/scene_tuning.h"

namespace lanternby {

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
    // Without a source there is nothing to animate, so the entry completes during the call.
    if (!source) {
      done();
      return {};
    }
    NodeId container = platform.dom.closest(source->canvas(), ".lobby");
    if (!container) container = platform.dom.body();
    PageLocation location = platform.page.location();
    auto crossing = std::make_shared<room::Crossing>(platform, container, *source, room::sceneTuning(location),
                                                     room::queryNumber(location, "crossAt"), std::move(done));
    // The registration holds the crossing; ending it lets go of that hold.
    return Registration([crossing]() mutable { crossing.reset(); });
  };
  return hooks;
}

}  // namespace lanternby
