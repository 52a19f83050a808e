/*
 * Takes one follower through the unseated, seated, cleared and departed cases, checking what is
 * offered at each step. The record is announced before seating, so the later success shows that it
 * was kept and merely withheld until then.
 */
#include "watch_follower.h"

#include <gtest/gtest.h>

namespace lanternby::screen {
namespace {

presence::Watching fireplace() {
  presence::Watching w;
  w.videoId = "L_LUpnjgPso";
  w.title = "Fireplace";
  w.position = 10;
  return w;
}

TEST(WatchFollower, OffersWhatPeopleWatchOnlyWhileTheUserIsSeated) {
  WatchFollower follower;
  follower.watching("ash", fireplace());
  EXPECT_FALSE(follower.watchingOf("ash"));
  EXPECT_FALSE(follower.follow("ash", std::nullopt, nullptr));
  follower.setSeated(true);
  ASSERT_TRUE(follower.watchingOf("ash"));
  EXPECT_EQ(follower.watchingOf("ash")->title, "Fireplace");
  follower.watching("ash", std::nullopt);  // their screen closed
  EXPECT_FALSE(follower.watchingOf("ash"));
  follower.watching("ivy", fireplace());
  follower.left("ivy");
  EXPECT_FALSE(follower.watchingOf("ivy"));
}

}  // namespace
}  // namespace lanternby::screen
