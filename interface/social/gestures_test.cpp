// The gesture vocabulary, the cooldown book a room keeps, and the room-activity preference.
#include "gestures.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "room_activity.h"

namespace lanternby::social {
namespace {

// The phrase follows the personal flag: hello has a room phrase and switches to it, while keep has
// none and falls back to its own. The kind bye stands outside the order, so it must rank after
// keep, the last listed one.
TEST(GestureTable, PhrasesForYouAndForTheRoom) {
  const GestureRow* hello = gestureRow("hello");
  const GestureRow* keep = gestureRow("keep");
  ASSERT_TRUE(hello && keep);
  EXPECT_EQ(gesturePhrase(*hello, true), "said hi to you");
  EXPECT_EQ(gesturePhrase(*hello, false), "said hi to the room");
  EXPECT_EQ(gesturePhrase(*keep, false), "cheered you on") << "a kind without a room phrase says its own";
  EXPECT_EQ(gestureRow("wave"), nullptr);
  EXPECT_LT(gestureRank("hello"), gestureRank("love"));
  EXPECT_LT(gestureRank("keep"), gestureRank("bye"));
}

// The second number of a window is its end. Ann's love ends at 5000, so the purge at 10000 drops
// it alone and leaves two hello windows; forgetting ann then leaves only bo's.
TEST(GestureCooldowns, CountOnlyWhileRunningAndPerPersonAndKind) {
  GestureCooldowns book;
  book.set("ann", "hello", {1000, 61000});
  book.set("ann", "love", {1000, 5000});
  book.set("bo", "hello", {1000, 61000});
  EXPECT_TRUE(book.active("ann", "hello", 60999));
  EXPECT_FALSE(book.active("ann", "hello", 61000)) << "the end itself is ready";
  EXPECT_FALSE(book.active("ann", "keep", 2000));
  book.purge(10000);
  EXPECT_EQ(book.size(), 2u) << "only ann's love had ended";
  book.forget("ann");
  EXPECT_FALSE(book.active("ann", "hello", 2000));
  EXPECT_TRUE(book.active("bo", "hello", 2000));
}

// The old hello window would run until 99000, so at 2000 it can be missing only because restore()
// dropped it. Of the two room entries, hello becomes the greeting that ends at 16000.
TEST(GestureCooldowns, AWelcomeReplacesEveryGestureWindow) {
  GestureCooldowns book;
  book.set("gone", "hello", {0, 99000});
  book.setMove(presence::CooldownWindow{0, 99000});
  book.restore({{1000, 16000, "hello", std::nullopt},
                {1000, 16000, "bye", std::nullopt},
                {1000, 61000, "keep", std::string("cy")}});
  EXPECT_FALSE(book.active("gone", "hello", 2000));
  EXPECT_TRUE(book.active("cy", "keep", 2000));
  ASSERT_TRUE(book.roomGreeting(2000));
  EXPECT_EQ(book.roomGreeting(2000)->until, 16000);
  EXPECT_FALSE(book.roomGreeting(16000));
  EXPECT_TRUE(book.move(2000)) << "the move window is not a gesture's";
}

TEST(RoomActivityPreference, ReadsStoredFormsOldAndNew) {
  FakePlatform fake;
  struct Case {
    std::optional<std::string> stored;
    RoomActivity expected;
  } cases[] = {
      {std::nullopt, {true, true}},
      {"all", {true, true}},
      {"reactions", {false, true}},
      {"none", {false, false}},
      {R"({"speech":false})", {false, true}},
      {R"({"speech":0,"reactions":false})", {true, false}},  // only exactly false turns one off
      {"{broken", {true, true}},
      {"[false,false]", {true, true}},
  };
  // One storage serves the whole table, so each case sets or clears the key itself and does not
  // depend on the one before.
  for (const Case& c : cases) {
    if (c.stored)
      fake.storage.set(kRoomActivityKey, *c.stored);
    else
      fake.storage.remove(kRoomActivityKey);
    EXPECT_EQ(readRoomActivity(fake.storage), c.expected) << c.stored.value_or("(nothing)");
  }
}

TEST(RoomActivityPreference, AWriteIsStoredAndHeardUntilTheWatchEnds) {
  FakePlatform fake;
  std::vector<RoomActivity> heard;
  Registration watch = watchRoomActivity(fake.storage, [&](RoomActivity a) { heard.push_back(a); });
  writeRoomActivity(fake.storage, {false, true});
  EXPECT_EQ(readRoomActivity(fake.storage), (RoomActivity{false, true}));
  // The count is checked right after the write without running the scheduler, so the callback has
  // to run inside writeRoomActivity().
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (RoomActivity{false, true}));
  watch.reset();
  // This value differs from the stored one, so a watcher still registered would have a change to
  // hear.
  writeRoomActivity(fake.storage, {true, true});
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace lanternby::social
