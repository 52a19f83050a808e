#pragma once

// Room messages as evidence: what was said, by whom, where and when. Kept for a retention period.

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct StoredRoomMessage {
  std::string id;
  std::string placeId;
  std::string senderId;
  std::string text;
  std::int64_t atMs = 0;
};

class RoomMessageStore {
 public:
  // Messages are evidence for at least an hour (what the client offers to report); keep two.
  static constexpr std::int64_t kRetentionMs = 2 * 3'600'000;

  explicit RoomMessageStore(Database&);

  ApiResult<void> record(const StoredRoomMessage&);
  // All of them in one transaction.
  ApiResult<void> recordAll(const std::vector<StoredRoomMessage>&);
  std::optional<StoredRoomMessage> find(std::string_view id);
  ApiResult<void> purgeOlderThan(std::int64_t cutoffMs);

 private:
  Database& m_db;
};

}  // namespace lanternby
