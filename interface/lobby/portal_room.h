// What a portal needs of a room's manifest ("/rooms/{roomId}/room.json"): its id, its picture,
// its depth data and its music. Paths are rewritten with assetUrls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/vocabulary/json.h"
#include "interface/platform/platform.h"

namespace lanternby {

struct PortalRoom {
  std::string id;
  std::optional<std::string> picture;  // the manifest's `plate`; none: the portal is closed
  std::optional<std::string> depth;
  std::optional<std::string> music;
  bool operator==(const PortalRoom&) const = default;
};

// Nothing unless the manifest is an object with a text `id`.
std::optional<PortalRoom> readPortalRoom(const Json& manifest);

std::string roomManifestPath(const std::string& roomId);

// Loads the manifest of every distinct room id in parallel. Rooms whose manifest failed are
// missing from the map. Nothing is called once the signal aborted.
void loadPortalRooms(Platform& platform, const std::vector<std::string>& roomIds, std::shared_ptr<AbortSignal> signal,
                     std::function<void(std::map<std::string, PortalRoom>)> done);

// A CSS url("…") for an address, with quotes, backslashes and line breaks escaped.
std::string cssUrl(std::string_view address);

}  // namespace lanternby
