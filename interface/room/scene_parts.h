// The room picture's parts of the room view: the lake's environment renderer (started once the
// user is seated and the page idle, kept on the service's clock by every welcome) and the ambient
// layer (started two frames and an idle moment after the room is composed).
#pragma once

#include "room_parts.h"

namespace lanternby::room {

// Fills the environment and ambient factories of `parts`.
void addScenePicture(RoomParts& parts);

}  // namespace lanternby::room
