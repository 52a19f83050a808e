// How the interface reads a presence state: leniently, as here unless exactly "pause" or "away".
// The interface itself sets only here and away; pause can arrive from the presence service.
#pragma once

#include <string_view>

#include "common/presence_state.h"
#include "json.h"

namespace lanternby {

// "pause" and "away" (exactly) give those states; anything else reads as here.
PresenceState normalisePresence(const Json& value);
PresenceState normalisePresence(std::string_view text);

}  // namespace lanternby
