#pragma once

// Operator settings that outlive a restart: the minimum client version, the web build id and
// which places are closed.

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

namespace settings {
inline constexpr std::string_view kMinimumClientVersion = "minimum-client-version";
inline constexpr std::string_view kWebBuildId = "web-build-id";
}  // namespace settings

class SettingsStore {
 public:
  explicit SettingsStore(Database&);

  std::optional<std::string> get(std::string_view key);
  ApiResult<void> set(std::string_view key, std::string_view value);
  ApiResult<void> erase(std::string_view key);

  std::vector<std::string> closedPlaces();
  ApiResult<void> closePlace(std::string_view placeId, std::int64_t nowMs);
  ApiResult<void> reopenPlace(std::string_view placeId);

 private:
  Database& m_db;
};

}  // namespace lanternby
