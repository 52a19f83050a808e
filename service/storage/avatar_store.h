#pragma once

// Avatar images, kept inside the database so an upload and the account's new address commit
// together (a killed process never leaves an address without its file, or a file nobody owns).

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct StoredAvatar {
  std::string contentType;
  std::vector<std::uint8_t> bytes;
};

class AvatarStore {
 public:
  explicit AvatarStore(Database&);

  // Stores the image under `name`, points the account at it and drops the account's previous
  // images.
  ApiResult<void> replace(std::string_view accountId, std::string_view name, std::string_view contentType,
                          std::span<const std::uint8_t> bytes, std::int64_t nowMs);
  std::optional<StoredAvatar> find(std::string_view name);

 private:
  Database& m_db;
};

}  // namespace lanternby
