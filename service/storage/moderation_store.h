#pragma once

// The record of moderation: every action a moderator took, with the reason, the private note and
// the evidence as it read at the time. Never shown to the person it concerns.

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct ModerationRecord {
  std::string id;  // UUID
  std::string actorId;
  std::string targetId;
  std::string action;  // "room-removal", "message-mute", "profile-reset", "suspension", "permanent-ban"
  std::optional<std::string> reason;
  std::string note;
  std::optional<std::string> duration;  // "1h", "24h", "7d"
  std::optional<std::string> fields;    // a profile reset's fields, comma-separated
  std::optional<std::string> placeId;   // where a room removal applies
  std::optional<std::string> messageId;
  std::optional<std::string> evidenceText;
  std::int64_t atMs = 0;
};

class ModerationStore {
 public:
  explicit ModerationStore(Database&);

  ApiResult<void> record(const ModerationRecord&);
  // Newest first.
  std::vector<ModerationRecord> forTarget(std::string_view targetId);
  // Room removals taken at or after `sinceMs`, oldest first: a restarted service still refuses
  // the people removed shortly before.
  std::vector<ModerationRecord> roomRemovalsSince(std::int64_t sinceMs);

 private:
  Database& m_db;
};

}  // namespace lanternby
