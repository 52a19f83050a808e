/*
 * Keeps one token bucket per key and refills it from the time passed whenever the key is used, so
 * no timer is needed. Both public methods take the mutex and then call refill, which may in turn
 * evict buckets to make room. The caller supplies the time.
 */
#include "service/base/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace lanternby {

RateLimiter::RateLimiter(RateLimit limit, std::size_t maxKeys) : m_limit(limit), m_maxKeys(maxKeys) {
  // Taking a token needs a whole one and refilling stops at burst, so a smaller burst would block
  // every key for good.
  if (m_limit.burst < 1) m_limit.burst = 1;
}

// Call with m_mutex held. A new key starts with a full bucket.
RateLimiter::Bucket& RateLimiter::refill(const std::string& key, std::int64_t nowMs) {
  auto it = m_buckets.find(key);
  if (it == m_buckets.end()) {
    if (m_buckets.size() >= m_maxKeys) evictFullBuckets(nowMs);
    it = m_buckets.emplace(key, Bucket{m_limit.burst, nowMs}).first;
  }
  Bucket& bucket = it->second;
  // If the time runs backwards nothing is added, and updatedMs stays at the later time so that no
  // stretch is credited twice. At 60 a minute, 500 ms adds half a token.
  double elapsedMinutes = static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.updatedMs)) / 60'000.0;
  bucket.tokens = std::min(m_limit.burst, bucket.tokens + elapsedMinutes * m_limit.perMinute);
  bucket.updatedMs = std::max(bucket.updatedMs, nowMs);
  return bucket;
}

void RateLimiter::evictFullBuckets(std::int64_t nowMs) {
  // A bucket that has refilled completely holds no memory of past use: forgetting it changes
  // nothing.
  std::erase_if(m_buckets, [&](const auto& entry) {
    double elapsedMinutes = static_cast<double>(std::max<std::int64_t>(0, nowMs - entry.second.updatedMs)) / 60'000.0;
    return entry.second.tokens + elapsedMinutes * m_limit.perMinute >= m_limit.burst;
  });
  // Still too many keys under a flood of distinct ones: start over rather than grow without bound.
  if (m_buckets.size() >= m_maxKeys) m_buckets.clear();
}

bool RateLimiter::allow(const std::string& key, std::int64_t nowMs) {
  if (m_limit.perMinute <= 0) return true;
  std::lock_guard lock(m_mutex);
  Bucket& bucket = refill(key, nowMs);
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

std::int64_t RateLimiter::nextAllowedAt(const std::string& key, std::int64_t nowMs) {
  if (m_limit.perMinute <= 0) return nowMs;
  std::lock_guard lock(m_mutex);
  Bucket& bucket = refill(key, nowMs);
  if (bucket.tokens >= 1) return nowMs;
  // Rounded up, so that a caller does not return a fraction too early: at 7 a minute an empty
  // bucket needs 8571.4 ms and the answer is 8572.
  return nowMs + static_cast<std::int64_t>(std::ceil((1 - bucket.tokens) / m_limit.perMinute * 60'000.0));
}

}  // namespace lanternby
