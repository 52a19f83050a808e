#pragma once

// Product events as they arrived: the event, where a video came from, and when. No account, no
// address. Bounded: past kMaxKept the oldest go.

#include "service/api/product_events.h"
#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanternby {

class Database;

struct ProductEventCount {
  std::string event;
  std::optional<std::string> source;
  std::optional<std::string> shelf;
  std::int64_t count = 0;
};

class ProductEventStore {
 public:
  static constexpr std::int64_t kMaxKept = 200'000;

  explicit ProductEventStore(Database&);

  ApiResult<void> record(const ProductEvent&, std::int64_t atMs);
  // How often each (event, source, shelf) happened since then, most frequent first.
  std::vector<ProductEventCount> summary(std::int64_t sinceMs);

 private:
  Database& m_db;
};

}  // namespace lanternby
