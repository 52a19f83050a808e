// The carousel's rails, steps over full portals, the wheel's accumulator and the swipe.
#include "carousel.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

// Offsets -3 and 5 stand for everything beyond two steps, where only the sign decides the rail.
TEST(Rails, FollowTheOffsetFromTheActivePortal) {
  struct Case {
    int offset;
    std::string_view name;
    double shade;
    bool visible;
  } cases[] = {{0, "active", 0, true},           {-1, "previous", 0.08, true}, {1, "next", 0.08, true},
               {-2, "far-previous", 0.15, true}, {2, "far-next", 0.15, true},  {-3, "hidden-previous", 0.78, false},
               {5, "hidden-next", 0.78, false}};
  for (const Case& c : cases) {
    Rail rail = railFor(c.offset);
    EXPECT_EQ(rail.name, c.name) << c.offset;
    EXPECT_DOUBLE_EQ(rail.depthShade, c.shade) << c.offset;
    EXPECT_EQ(rail.visible, c.visible) << c.offset;
    // Compared with the `visible` column because railFor gives both flags the same value for each
    // offset.
    EXPECT_EQ(rail.reachable, c.visible) << c.offset;
  }
}

TEST(Steps, SkipFullPortalsAndStopAtTheEnds) {
  std::vector<bool> middleFull = {false, true, false};
  // Index 1 is full, so the step from 0 passes over it and lands on 2.
  EXPECT_EQ(stepIndex(middleFull, 0, +1), 2);
  EXPECT_EQ(stepIndex(middleFull, 2, -1), 0);
  EXPECT_EQ(stepIndex(middleFull, 2, +1), std::nullopt);
  // Portals remain to the right, but both are full, which gives the same result as standing at the
  // end.
  EXPECT_EQ(stepIndex({false, true, true}, 0, +1), std::nullopt);
}

TEST(Wheel, AccumulatesToOneStepAndIgnoresTheRestOfTheFlick) {
  WheelStepper wheel;
  EXPECT_EQ(wheel.add(0, 30, 0), 0);
  EXPECT_EQ(wheel.add(0, 20, 16), 1) << "30 + 20 reaches 46";
  // The step at 16 ms locks the wheel until 476 ms, so this event and the one at 300 give nothing
  // while the one at 500 counts again.
  EXPECT_EQ(wheel.add(0, 120, 32), 0) << "locked for 460 ms";
  EXPECT_EQ(wheel.add(0, 120, 300), 0) << "a second flick within 460 ms moves nothing";
  EXPECT_EQ(wheel.add(0, 120, 500), 1) << "after the lock, a step again";

  WheelStepper horizontal;
  // The size of each delta decides which axis is used, and the sign of the chosen one decides the
  // direction.
  EXPECT_EQ(horizontal.add(-60, 10, 0), -1) << "the larger delta wins";

  WheelStepper slow;
  EXPECT_EQ(slow.add(0, 40, 0), 0);
  // The gap of 200 ms clears the first 40, so the sum is 40, not 80, and stays under the threshold
  // of 46.
  EXPECT_EQ(slow.add(0, 40, 200), 0) << "the sum was reset after 180 ms without wheel input";
  // Only 50 ms have passed since the last event, so the 40 is kept and 40 + 10 reaches the
  // threshold.
  EXPECT_EQ(slow.add(0, 10, 250), 1);
}

TEST(Swipe, NeedsEnoughHorizontalTravel) {
  EXPECT_EQ(swipeStep(-50, 10), 1) << "leftward travel moves to the next portal";
  EXPECT_EQ(swipeStep(60, 0), -1);
  // 40 is below the 44 pixel minimum, so there is no step even without vertical travel.
  EXPECT_EQ(swipeStep(-40, 0), 0);
  // 60 is far enough on its own but does not exceed the vertical 70.
  EXPECT_EQ(swipeStep(-60, 70), 0) << "mostly vertical";
}

}  // namespace
}  // namespace lanternby
