// The room view as the app controller's room seam (AppScreens::room).
#pragma once

#include "interface/app/screens.h"
#include "room_view.h"

namespace lanternby::room {

// The design-preview switches from the window address's parameters (see RoomPreview).
RoomPreview readRoomPreview(const std::vector<std::pair<std::string, std::string>>& query);

// `parts` builds the neighbours this build has.
RoomMount roomMount(Platform& platform, std::function<RoomParts()> parts = {});

}  // namespace lanternby::room
