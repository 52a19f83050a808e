// The room view's person-card neighbour: RoomSocial (the card, gestures, speech bubbles and
// Lately) fed by the room's events and its occupant layer. Install it as RoomParts::personCard.
#pragma once

#include <functional>
#include <memory>

#include "interface/room/room_parts.h"

namespace lanternby::social {

// onLatelyChanged: whether anything in Lately is unseen (the top bar's dot), when it changes.
room::NeighbourFactory roomSocialPart(std::function<void(bool unseen)> onLatelyChanged = {});

}  // namespace lanternby::social
