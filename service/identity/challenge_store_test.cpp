/*
 * Checks how addresses are grouped into networks, then how the store shares its room and ends a
 * challenge's life. Time is passed in as a plain number, so expiry is tested to the millisecond
 * without waiting. The store tests compare the counts with what take returns, since a challenge
 * can disappear by use, by age or by being pushed out.
 */
#include "service/identity/challenge_store.h"

#include "service/base/network.h"

#include <gtest/gtest.h>

#include <vector>

namespace lanternby {
namespace {

TEST(NetworkOfTest, AddressesShareTheirSlash24OrSlash64) {
  struct Case {
    const char* address;
    const char* network;
  };
  // An IPv4-mapped IPv6 address joins the /24 of its IPv4 part, so both spellings share one
  // allowance. Text that is no address comes back unchanged and forms a network of its own.
  for (const Case& c : std::vector<Case>{
           {"203.0.113.7", "203.0.113.0/24"},
           {"203.0.113.250", "203.0.113.0/24"},
           {"::ffff:203.0.113.9", "203.0.113.0/24"},
           {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
           {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
           {"::1", "0:0:0:0::/64"},
           {"not an address", "not an address"},
       }) {
    EXPECT_EQ(networkOf(c.address), c.network) << c.address;
  }
  EXPECT_NE(networkOf("203.0.113.7"), networkOf("203.0.114.7"));
}

// The lock-out that sharing prevents: 170 addresses asking 60 times each fill the store, and
// someone arriving from elsewhere must still get a challenge that works.
TEST(ChallengeStoreTest, AFullStoreStillServesANewNetwork) {
  ChallengeStore store;
  std::int64_t now = 1'000'000;
  std::vector<IssuedChallenge> flood;
  for (int address = 0; address < 170; ++address) {
    // 170 times 60 is 10'200 requests, 200 more than the store holds. Sixty per network stays
    // below the cap of 256, so it is the global limit that does the dropping.
    for (int i = 0; i < 60; ++i) flood.push_back(store.issue("10." + std::to_string(address) + ".0.0/24", now));
  }
  EXPECT_EQ(store.outstanding(), ChallengeStore::kMaxOutstanding);

  auto newcomer = store.issue("198.51.100.0/24", now + 10);
  EXPECT_EQ(store.outstanding(), ChallengeStore::kMaxOutstanding) << "the store stays bounded";
  // The flood goes on; the newcomer's challenge survives it because its network holds least.
  for (int i = 0; i < 2000; ++i) (void)store.issue("10." + std::to_string(i % 170) + ".0.0/24", now + 20);
  EXPECT_EQ(store.take(newcomer.challengeId, now + 30), newcomer.challenge);
  // What made room were the flood's own oldest challenges.
  EXPECT_EQ(store.take(flood.front().challengeId, now + 30), std::nullopt);
  EXPECT_EQ(store.take(flood.back().challengeId, now + 30), flood.back().challenge);
}

TEST(ChallengeStoreTest, OneNetworkHoldsABoundedShareAndLosesItsOldestFirst) {
  ChallengeStore store;
  std::vector<IssuedChallenge> issued;
  // 261 requests against a cap of 256 push out indexes 0 to 4, which leaves index 5 as the oldest
  // survivor.
  for (std::size_t i = 0; i < ChallengeStore::kMaxPerNetwork + 5; ++i) issued.push_back(store.issue("a", 1000));
  auto other = store.issue("b", 1000);
  EXPECT_EQ(store.outstandingFor("a"), ChallengeStore::kMaxPerNetwork);
  EXPECT_EQ(store.outstandingFor("b"), 1u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store.take(issued[i].challengeId, 1001), std::nullopt) << i;
  EXPECT_EQ(store.take(issued[5].challengeId, 1001), issued[5].challenge);
  EXPECT_EQ(store.take(other.challengeId, 1001), other.challenge);
  EXPECT_EQ(store.outstandingFor("b"), 0u) << "a taken challenge frees its network's share";
}

TEST(ChallengeStoreTest, ChallengesAreSingleUseAndExpire) {
  ChallengeStore store;
  auto first = store.issue("a", 1000);
  // 120'999 is the last millisecond at which this challenge is accepted.
  EXPECT_EQ(store.take(first.challengeId, 1000 + ChallengeStore::kLifetimeMs - 1), first.challenge);
  EXPECT_EQ(store.take(first.challengeId, 1001), std::nullopt) << "used";

  auto late = store.issue("a", 1000);
  EXPECT_EQ(store.take(late.challengeId, 1000 + ChallengeStore::kLifetimeMs), std::nullopt) << "expired";
  // At 1001 the challenge would still be young enough, so a refusal here proves that the late
  // attempt removed it.
  EXPECT_EQ(store.take(late.challengeId, 1001), std::nullopt) << "an expired attempt spends it too";

  (void)store.issue("a", 1000);
  (void)store.issue("b", 5000);
  // At 121'000 the entry of "a" is exactly 120'000 ms old and goes, while that of "b" is 116'000
  // ms old and stays.
  store.purgeExpired(1000 + ChallengeStore::kLifetimeMs);
  EXPECT_EQ(store.outstanding(), 1u);
  EXPECT_EQ(store.outstandingFor("a"), 0u);
}

}  // namespace
}  // namespace lanternby
