#include "room_mount.h"

namespace lanternby::room {

RoomMount roomMount(Platform& platform, std::function<RoomParts()> parts) {
  return [&platform, parts = std::move(parts)](RoomRequest request,
                                               std::function<void(Result<std::unique_ptr<Screen>>)> done) {
    RoomViewOptions options;
    options.signal = request.signal;
    options.assetRoomId = request.place.roomId;
    options.roomName = request.place.name;
    options.conversationRail = request.conversationRail;
    options.onLeave = std::move(request.onLeave);
    options.onUnavailable = std::move(request.onUnavailable);
    options.arriving = request.arriving;
    options.autoSit = request.autoSit;
    options.sayHi = request.sayHi;
    options.readiness = request.readiness;
    if (parts) options.parts = parts();
    mountRoomView(platform, request.stage, request.place.id, request.presence, std::move(options),
                  [done = std::move(done)](Result<std::unique_ptr<RoomView>> view) {
                    if (!view.ok()) return done(view.error());
                    done(std::unique_ptr<Screen>(std::move(view.value())));
                  });
  };
}

}  // namespace lanternby::room
