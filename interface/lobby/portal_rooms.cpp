/*
 * Gathers the manifests of several rooms into one map keyed by the requested id, and quotes
 * addresses for CSS. Each result, loaded or failed, lowers a shared count, and the one that brings
 * it to zero hands over the map.
 */
#include "portal_rooms.h"

#include <set>

namespace lanternby {

void loadPortalRooms(Platform& platform, const std::vector<std::string>& roomIds, std::shared_ptr<AbortSignal> signal,
                     std::function<void(std::map<std::string, room::RoomManifest>)> done) {
  // Places may share a room: "a", "b", "a" gives two loads and a count of 2.
  std::set<std::string> distinct(roomIds.begin(), roomIds.end());
  struct Gathering {
    std::size_t waiting = 0;
    std::map<std::string, room::RoomManifest> rooms;
    std::function<void(std::map<std::string, room::RoomManifest>)> done;
  };
  auto gathering = std::make_shared<Gathering>();
  // Set in full before the first load starts, so an early result cannot complete the gathering too
  // soon.
  gathering->waiting = distinct.size();
  gathering->done = std::move(done);
  if (distinct.empty()) {
    platform.scheduler.postTask([gathering, signal] {
      if (!signal || !signal->aborted()) gathering->done({});
    });
    return;
  }
  for (const std::string& roomId : distinct) {
    room::loadRoomManifest(platform, roomId, signal, [gathering, roomId](Result<room::RoomManifest> manifest) {
      if (manifest.ok()) gathering->rooms.emplace(roomId, std::move(manifest.value()));
      if (--gathering->waiting == 0) gathering->done(std::move(gathering->rooms));
    });
  }
}

std::string cssUrl(std::string_view address) {
  std::string out = "url(\"";
  for (char c : address) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r' || c == '\f') {
      // The trailing space keeps a following hex digit out of the escape.
      out += "\\a ";
    } else {
      out += c;
    }
  }
  return out + "\")";
}

}  // namespace lanternby
