#pragma once

// The schema, as numbered steps. A step, once shipped, never changes: new needs add a new step.
// PRAGMA user_version records the last step applied.

#include <span>
#include <string_view>

namespace lanternby {

struct Migration {
  int version;
  std::string_view sql;
};

std::span<const Migration> migrations();

}  // namespace lanternby
