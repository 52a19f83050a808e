#pragma once

// What a public profile adds to the account: its links, whether its history is shown, and the
// days it sat in each place.

#include "common/profile_link.h"
#include "service/base/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct SeatedDay {
  std::string accountId;
  std::string placeId;
  std::string day;  // YYYY-MM-DD, UTC
};

struct PlaceHistory {
  std::int64_t totalDays = 0;
  std::vector<std::string> days;  // the most recent ones, oldest first
};

class ProfileStore {
 public:
  static constexpr int kRecentDays = 91;

  explicit ProfileStore(Database&);

  std::vector<ProfileLink> links(std::string_view accountId);
  ApiResult<void> replaceLinks(std::string_view accountId, const std::vector<ProfileLink>&);

  bool historyVisible(std::string_view accountId);
  ApiResult<void> setHistoryVisible(std::string_view accountId, bool visible);

  // Days already recorded are kept once.
  ApiResult<void> recordDays(const std::vector<SeatedDay>&);
  PlaceHistory history(std::string_view accountId);
  // Days on which both accounts sat in the same place.
  std::int64_t sharedDays(std::string_view a, std::string_view b);

 private:
  Database& m_db;
};

}  // namespace lanternby
