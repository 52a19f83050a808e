/*
 * Checks the placement arithmetic against one sample rig, with expected pixels and scales worked
 * out by hand. The home and resize cases go through screenBounds again, so a placement is judged
 * by where the screen ends up rather than by its stored shares.
 */
#include "screen_placement.h"

#include <gtest/gtest.h>

namespace lanternby::screen {
namespace {

// The low line lies 0.3956 − 0.131 = 0.2646 below the canvas top, exactly the full screen's
// height, so at scale 1 there is no vertical free space.
ScreenRig readingRoom() {
  ScreenRig rig;
  rig.screen = {0.357, 0.138, 0.294, 0.2646};
  rig.screenHome = PlateRect{0.38645, 0.131, 0.235, 0.2115};
  rig.screenCanvas = {0.245, 0.131, 0.5124, 0.28275};
  rig.screenLowline = 0.3956;
  return rig;
}

TEST(ScreenPlacement, TheScreenCannotShrinkBelowHundredSixtyPixels) {
  ScreenRig rig = readingRoom();
  // rig.screen maps to 320 × 180 px.
  StagePixels stage{0, 0, 320 / 0.294, 180 / 0.2646};
  EXPECT_NEAR(minimumScale(stage, rig), 160.0 / 180, 1e-9);
  // Here 160 px is only 0.06 of the 2646 px height, so the fixed floor of 0.25 wins.
  EXPECT_EQ(minimumScale({0, 0, 10000, 10000}, rig), 0.25);
}

TEST(ScreenPlacement, HomeSitsWhereTheRoomHangsIt) {
  StagePixels stage{0, 0, 2560, 1600};
  Placement home = homePlacement(stage, readingRoom());
  EXPECT_NEAR(home.scale, 0.799, 0.001);
  // (0.38645 − 0.245) / (0.5124 − 0.235) is about 0.51.
  EXPECT_NEAR(home.x, 0.51, 0.005);
  PixelRect bounds = screenBounds(stage, readingRoom(), home);
  PixelRect area = allowedArea(stage, readingRoom(), bounds.height);
  EXPECT_NEAR(bounds.top - area.top, 1, 0.01);  // one pixel below the top of the allowed area

  ScreenRig noHome = readingRoom();
  noHome.screenHome.reset();
  EXPECT_EQ(homePlacement(stage, noHome), (Placement{1, 0.5, 0.5}));
}

TEST(ScreenPlacement, ACornerResizeKeepsTheOppositeCornerPut) {
  StagePixels stage{0, 0, 2560, 1600};
  ScreenRig rig = readingRoom();
  PixelRect size = mapRect(stage, rig.screen);
  Placement start{0.5, 0.3, 0.2};
  PixelRect before = screenBounds(stage, rig, start);

  Placement both = resizedPlacement(stage, rig, start, "se", size.width / 4, size.height / 4);
  EXPECT_NEAR(both.scale, 0.75, 1e-9);
  EXPECT_EQ(resizedPlacement(stage, rig, start, "se", size.width, size.height).scale, 1);  // never above 1
  PixelRect after = screenBounds(stage, rig, both);
  EXPECT_NEAR(after.left, before.left, 0.5);
  EXPECT_NEAR(after.top, before.top, 0.5);

  Placement across = resizedPlacement(stage, rig, start, "se", size.width / 4, 0);
  EXPECT_NEAR(across.scale, 0.625, 1e-9);  // the average with the edge that did not move
  PixelRect wider = screenBounds(stage, rig, across);
  EXPECT_NEAR(wider.left, before.left, 0.5);
  EXPECT_NEAR(wider.top, before.top, 0.5);

  // Both axes shrink by a fifth, which asks for 0.3, but 160 / 423.36 px holds the scale at about
  // 0.378; the bottom right corner must stay put even then.
  Placement smaller = resizedPlacement(stage, rig, start, "nw", size.width / 5, size.height / 5);
  PixelRect shrunk = screenBounds(stage, rig, smaller);
  EXPECT_NEAR(shrunk.left + shrunk.width, before.left + before.width, 0.5);
  EXPECT_NEAR(shrunk.top + shrunk.height, before.top + before.height, 0.5);
}

TEST(ScreenPlacement, DraggingPastTheWallKeepsTheScreenAgainstIt) {
  StagePixels stage{0, 0, 2560, 1600};
  Placement moved = movedPlacement(stage, readingRoom(), {0.6, 0.5, 0.5}, -5000, 5000);
  EXPECT_EQ(moved.x, 0);
  EXPECT_EQ(moved.y, 1);
  EXPECT_EQ(moved.scale, 0.6);
  // Covers the fallbacks in one call: NaN scale to 1, infinite x to the middle, negative y to 0.
  EXPECT_EQ(clampedPlacement({NAN, INFINITY, -2}, 0.3), (Placement{1, 0.5, 0}));
}

}  // namespace
}  // namespace lanternby::screen
