// The room's chrome as the room view composes it: the top bar (order 7) and the session popover
// (order 23), each a RoomNeighbour around the component of interface/app. The popover finds the
// bar through the link the two factories share.
//
//   RoomParts parts;
//   addRoomChrome(parts);
#pragma once

#include "room_parts.h"

namespace lanternby::room {

void addRoomChrome(RoomParts& parts);

}  // namespace lanternby::room
