#include "service/base/rate_limiter.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

TEST(RateLimiter, AllowsABurstThenRefillsAtTheRate) {
  RateLimiter limiter(RateLimit{60, 3});  // one a second, three at once
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("10.0.0.1", 1000));
  EXPECT_FALSE(limiter.allow("10.0.0.1", 1000));
  EXPECT_EQ(limiter.nextAllowedAt("10.0.0.1", 1000), 2000);
  EXPECT_FALSE(limiter.allow("10.0.0.1", 1999));
  EXPECT_TRUE(limiter.allow("10.0.0.1", 2000));
  EXPECT_FALSE(limiter.allow("10.0.0.1", 2000));
}

TEST(RateLimiter, KeysAreIndependent) {
  RateLimiter limiter(RateLimit{60, 1});
  EXPECT_TRUE(limiter.allow("a", 0));
  EXPECT_FALSE(limiter.allow("a", 0));
  EXPECT_TRUE(limiter.allow("b", 0));
}

TEST(RateLimiter, ZeroRateMeansUnlimited) {
  RateLimiter limiter(RateLimit{0, 0});
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.allow("a", 0));
}

TEST(RateLimiter, MakesRoomByForgettingOnlyRefilledBuckets) {
  RateLimiter limiter(RateLimit{1, 1}, /*maxKeys=*/3);  // one a minute
  EXPECT_TRUE(limiter.allow("idle", 0));
  EXPECT_TRUE(limiter.allow("busy", 59'000));
  EXPECT_TRUE(limiter.allow("third", 60'000));
  // The table is full: "idle" has refilled and can go, "busy" has not and must stay limited.
  EXPECT_TRUE(limiter.allow("fourth", 60'000));
  EXPECT_FALSE(limiter.allow("busy", 60'000));
  EXPECT_FALSE(limiter.allow("third", 60'000));
}

}  // namespace
}  // namespace lanternby
