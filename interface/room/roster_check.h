// Whether what the service says about a room fits this room's seats file. A room whose data the
// service reads differently (an older or newer seats file) must not be drawn half right.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "interface/core/presence/records.h"

namespace lanternby::room {

// Every occupant on a seat of this room, no id twice, no seat held twice, every hidden seat one
// of this room's.
bool rosterFits(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>& hiddenSeats,
                const std::set<std::string>& seatIds);

}  // namespace lanternby::room
