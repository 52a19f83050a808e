#pragma once

// What a moderation action does once its challenge was signed: the stored change, what the
// presence channel tells the person and the room, and the record of it.

#include "service/api/api_context.h"
#include "service/api/moderation_bodies.h"
#include "service/base/result.h"
#include "service/storage/room_message_store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lanternby {

// "not-in-a-room" (409) for a room removal when neither person is in a room.
ApiResult<void> applyModeration(ApiContext&, const std::string& actorId, const ModerationRequest&,
                                const std::optional<StoredRoomMessage>& evidence, std::int64_t nowMs);

}  // namespace lanternby
