// The room's conversations as a neighbour of the room view: it builds RoomConversations from what
// the room lends (its presence client, its occupants, the update readiness) and hands it the
// room's events. The room window's entry plugs it into the room view's conversation slot.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "interface/core/api/api_client.h"
#include "interface/room/room_parts.h"

namespace lanternby::social {

// `api` (borrowed, may be null: nothing private is loaded) talks to the service's conversations;
// `avatarAddress` makes the service's avatar paths absolute.
std::unique_ptr<room::RoomNeighbour> makeConversationNeighbour(
    room::RoomContext& context, ApiClient* api, std::function<std::string(std::string_view)> avatarAddress);

}  // namespace lanternby::social
