#pragma once

// Request bodies of the moderation endpoints, read with every rule checked: the action a
// moderator asks a challenge for. "invalid-moderation-request" (400) for anything else.

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

enum class ModerationFlow {
  Moderate,        // the person card's actions, for accounts that may moderate
  BanPermanently,  // a ban from a room message, for accounts that may ban
};

struct ModerationRequest {
  ModerationFlow flow = ModerationFlow::Moderate;
  std::string targetId;  // lower-case UUID
  // "room-removal", "message-mute", "profile-reset", "suspension" or "permanent-ban".
  std::string action;
  std::optional<std::string> reason;     // the moderate flow always has one
  std::string note;                      // at most 300 code points
  std::optional<std::string> duration;   // "1h", "24h", "7d": message-mute and suspension only
  std::vector<std::string> fields;       // profile-reset only, never empty there
  std::optional<std::string> messageId;  // evidence: a room message by the target
};

inline constexpr std::size_t kModerationNoteMax = 300;

// POST "/v1/moderation/challenge": {accountId, kind, reason, note, duration?, fields?, messageId?}.
ApiResult<ModerationRequest> parseModerateRequest(std::string_view body);
// The same endpoint from a room message's ban: {accountId, messageId?}.
ApiResult<ModerationRequest> parseBanRequest(std::string_view body);
// Either shape: a body with `kind` is a card action.
ApiResult<ModerationRequest> parseModerationChallengeRequest(std::string_view body);

// How long a duration lasts, in milliseconds.
std::int64_t durationMs(std::string_view duration);

}  // namespace lanternby
