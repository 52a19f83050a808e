#pragma once

// Token buckets keyed by a text (a client address, an account id). Thread-safe.
// A limiter built with a zero rate lets everything through (an operator's choice for load tests).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lanternby {

struct RateLimit {
  double perMinute = 0;  // sustained rate; 0 = unlimited
  double burst = 0;      // bucket size
};

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limit, std::size_t maxKeys = 100'000);

  // Takes one token for `key`; false when the bucket is empty.
  bool allow(const std::string& key, std::int64_t nowMs);

  // When the next token for `key` will be available (nowMs when one is available now).
  std::int64_t nextAllowedAt(const std::string& key, std::int64_t nowMs);

 private:
  struct Bucket {
    double tokens;
    std::int64_t updatedMs;
  };
  Bucket& refill(const std::string& key, std::int64_t nowMs);
  void evictFullBuckets(std::int64_t nowMs);

  RateLimit m_limit;
  std::size_t m_maxKeys;
  std::mutex m_mutex;
  std::unordered_map<std::string, Bucket> m_buckets;
};

}  // namespace lanternby
