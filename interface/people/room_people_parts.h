// The people pieces of a room, as the room view composes them: the doorway (the people in the
// room who have not taken a seat, the user among them until seated) and the personal mutes the
// room loads with its data.
#pragma once

#include <functional>

#include "interface/people/people_services.h"
#include "interface/room/room_parts.h"

namespace lanternby {

room::NeighbourFactory doorwayPart();
// `people` may be null (no services yet): the room then runs with no mutes.
room::NeighbourFactory mutesPart(std::function<PeopleServices*()> people);

}  // namespace lanternby
