// The people pieces of a room, as the room view composes them: the doorway (the people in the
// room who have not taken a seat, the user among them until seated) and the safety side (the
// person card's profile, mute, block, report and owner actions, and what the mutes hide).
#pragma once

#include <functional>

#include "interface/people/people_services.h"
#include "interface/room/room_parts.h"

namespace lanternby {

room::NeighbourFactory doorwayPart();
// `people` may give none (no services yet): the room then runs without these actions.
room::NeighbourFactory safetyPart(std::function<PeopleServices*()> people);

}  // namespace lanternby
