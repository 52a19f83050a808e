// The rooms behind the portals: the manifest of every distinct room the places show, loaded in
// parallel. A room whose manifest fails to load is simply missing, and its places get no portal.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interface/platform/platform.h"
#include "interface/room/room_data.h"

namespace lanternby {

// Nothing is called once the signal aborted.
void loadPortalRooms(Platform& platform, const std::vector<std::string>& roomIds, std::shared_ptr<AbortSignal> signal,
                     std::function<void(std::map<std::string, room::RoomManifest>)> done);

// A CSS url("…") for an address, with quotes, backslashes and line breaks escaped.
std::string cssUrl(std::string_view address);

}  // namespace lanternby
