// The three presence states of a seated person. The interface itself sets only here and away;
// pause can arrive from the presence service.
#pragma once

#include <string_view>

#include "json.h"

namespace lanternby {

enum class PresenceState { Here, Pause, Away };

// "pause" and "away" (exactly) give those states; anything else reads as here.
PresenceState normalisePresence(const Json& value);
PresenceState normalisePresence(std::string_view text);
std::string_view presenceStateName(PresenceState state);

}  // namespace lanternby
