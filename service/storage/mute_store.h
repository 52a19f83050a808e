#pragma once

// Personal mutes: what one account chose not to see of another. Only stored and given back; the
// service never filters what it sends by them, and the muted person is never told.

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct MuteSettings {
  bool reactions = false;
  bool roomMessages = false;
  bool hideFromRoomConversation = false;
};

struct PersonalMute {
  std::string mutedId;
  std::string name;  // the muted person's name now; "Someone" when there is none
  MuteSettings settings;
  std::int64_t createdAtMs = 0;
  std::int64_t updatedAtMs = 0;
};

class MuteStore {
 public:
  explicit MuteStore(Database&);

  // The owner's mutes, the most recently changed first.
  std::vector<PersonalMute> mutesOf(std::string_view ownerId);
  std::optional<PersonalMute> find(std::string_view ownerId, std::string_view mutedId);
  // Keeps the first creation time; the change time is now.
  ApiResult<PersonalMute> save(std::string_view ownerId, std::string_view mutedId, const MuteSettings&,
                               std::int64_t nowMs);
  ApiResult<void> remove(std::string_view ownerId, std::string_view mutedId);

 private:
  Database& m_db;
};

}  // namespace lanternby
