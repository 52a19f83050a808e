#pragma once

// Blocks between accounts. A block hides the pair from each other both ways, whoever made it.

#include "service/base/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct BlockedPerson {
  std::string id;
  std::string name;  // "Someone" when the person has no name
};

class BlockStore {
 public:
  explicit BlockStore(Database&);

  ApiResult<void> block(std::string_view blockerId, std::string_view blockedId, std::int64_t nowMs);
  ApiResult<void> unblock(std::string_view blockerId, std::string_view blockedId);

  // The people `blockerId` has blocked, newest first.
  std::vector<BlockedPerson> blockedBy(std::string_view blockerId);

  // True when either account has blocked the other.
  bool related(std::string_view a, std::string_view b);
  // Every account that `accountId` blocked or that blocked `accountId`.
  std::vector<std::string> relatedTo(std::string_view accountId);

 private:
  Database& m_db;
};

}  // namespace lanternby
