/*
 * Pins the behaviour other tests lean on in the two fakes: storage that can be made to fail and
 * recover without losing entries, and random values that repeat for a given seed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fake_random.h"
#include "fake_storage.h"

namespace lanternby {
namespace {

TEST(FakeStorage, StoresReplacesAndRemoves) {
  FakeStorage storage;
  EXPECT_TRUE(storage.available());
  EXPECT_EQ(storage.get("quor.lastRoom"), std::nullopt);
  EXPECT_TRUE(storage.set("quor.lastRoom", "reading-room-2"));
  EXPECT_TRUE(storage.set("quor.lastRoom", "reading-room-3"));
  EXPECT_EQ(storage.get("quor.lastRoom"), "reading-room-3");
  storage.remove("quor.lastRoom");
  EXPECT_FALSE(storage.has("quor.lastRoom"));
}

TEST(FakeStorage, FailureModes) {
  FakeStorage storage;
  ASSERT_TRUE(storage.set("kept", "1"));

  storage.setFailWrites(true);
  EXPECT_FALSE(storage.set("new", "2"));
  EXPECT_EQ(storage.get("kept"), "1");  // reads still work
  storage.setFailWrites(false);

  // The pair "ab" and "cde" brings the total to exactly 10 and is accepted; "toolong" and "x"
  // would make 18 and is refused.
  storage.setQuota(10);  // "kept" + "1" use 5 characters
  EXPECT_TRUE(storage.set("ab", "cde"));
  EXPECT_FALSE(storage.set("toolong", "x"));
  EXPECT_TRUE(storage.set("ab", "c"));  // replacing frees the old value's room
  storage.setQuota(std::nullopt);

  storage.setAvailable(false);
  EXPECT_FALSE(storage.available());
  EXPECT_EQ(storage.get("kept"), std::nullopt);
  EXPECT_FALSE(storage.set("kept", "2"));
  // Being unavailable hides the entries without clearing them, so the value written at the start
  // is readable again.
  storage.setAvailable(true);
  EXPECT_EQ(storage.get("kept"), "1");
}

TEST(FakeRandom, IsDeterministicPerSeedAndInRange) {
  FakeRandom a(7), b(7), c(8);
  for (int i = 0; i < 100; ++i) {
    double x = a.next01();
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    EXPECT_EQ(x, b.next01());
  }
  // Compares first draw with first draw: c has not been used yet, and a fresh generator stands in
  // for the advanced a.
  EXPECT_NE(FakeRandom(7).next01(), c.next01());
}

TEST(FakeRandom, QueuedValuesComeFirst) {
  FakeRandom random;
  random.queueValues({0.25, 0.75});
  EXPECT_EQ(random.next01(), 0.25);
  EXPECT_EQ(random.next01(), 0.75);
  // The queue is empty by now, so this value comes from the generator.
  EXPECT_NE(random.next01(), 0.75);
}

TEST(FakeRandom, UuidsAreVersionFourAndDistinct) {
  FakeRandom random;
  // The third group must start with 4 and the fourth with 8, 9, a or b, which are the version and
  // variant bits.
  std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string uuid = random.uuidV4();
    EXPECT_TRUE(std::regex_match(uuid, v4)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(FakeRandom(1).uuidV4(), FakeRandom(1).uuidV4());
}

}  // namespace
}  // namespace lanternby
