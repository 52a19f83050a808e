/*
 * Checks the pan arithmetic against values worked by hand, mostly on a plate drawn 1280 pixels
 * wide, with the cut-offs, clamps and curve ends included.
 */
#include "camera_motion.h"

#include <gtest/gtest.h>

namespace lanternby::room::camera {
namespace {

TEST(CameraMotion, FlingNeedsSpeedAtTheMomentOfRelease) {
  struct Case {
    const char* name;
    double velocity, idleMs;
    std::optional<double> target;
  };
  // A release at 1 px/ms carries 140 px, and 140 / 1280 is about 0.109 of the plate, so a fling
  // from 0.5 lands near 0.609 or 0.391.
  const Case cases[] = {
      {"fast swipe left flings right", -1.0, 0, 0.5 + 140.0 / 1280},
      {"fast swipe right flings left", 1.0, 0, 0.5 - 140.0 / 1280},
      {"just at the threshold", 0.18, 0, 0.5 - 0.18 * 140 / 1280},
      {"too slow", 0.17, 0, std::nullopt},
      {"held still half the window: halved", 1.0, 45, 0.5 - 0.5 * 140 / 1280},
      {"held still 90 ms: no fling", 5.0, 90, std::nullopt},
      {"held longer", 5.0, 400, std::nullopt},
  };
  for (const Case& c : cases) {
    auto target = flingTarget(0.5, c.velocity, c.idleMs, 1280);
    // Stops the test on a mismatch, so the comparison below never dereferences an empty expected
    // target.
    ASSERT_EQ(target.has_value(), c.target.has_value()) << c.name;
    if (target) {
      EXPECT_NEAR(*target, *c.target, 1e-12) << c.name;
    }
  }
  // The fling would cover 9 · 140 / 1280, about 0.98, with only 0.02 left before the edge.
  EXPECT_EQ(flingTarget(0.02, 9.0, 0, 1280), 0.0) << "clamped to the edge";
}

TEST(CameraMotion, DragFollowsTheFingerAcrossTheDrawnPlate) {
  EXPECT_DOUBLE_EQ(dragFocus(0.5, -128, 1280), 0.6);
  EXPECT_DOUBLE_EQ(dragFocus(0.5, 128, 1280), 0.4);
  EXPECT_EQ(dragFocus(0.5, 5000, 1280), 0);
  EXPECT_EQ(dragFocus(0.5, -0.25, 0), 0.75) << "a zero width counts as one pixel";
}

TEST(CameraMotion, EasingAndCoachNudge) {
  EXPECT_EQ(easeOutCubic(0), 0);
  EXPECT_EQ(easeOutCubic(1), 1);
  EXPECT_DOUBLE_EQ(easeOutCubic(0.5), 0.875);
  EXPECT_EQ(coachOffset(0), 0);
  EXPECT_NEAR(coachOffset(0.34), 0.023, 1e-12) << "furthest one way";
  EXPECT_NEAR(coachOffset(0.7), -0.015, 1e-12) << "furthest the other";
  EXPECT_NEAR(coachOffset(1), 0, 1e-12) << "back where it began";
  // The comparison is strict, so exactly 0.74 still nudges forwards.
  EXPECT_EQ(coachDirection(0.74), 1);
  EXPECT_EQ(coachDirection(0.75), -1);
}

TEST(CameraMotion, SliderShowsTenthsOfAPercent) {
  // 123.45 rounds to 123 before the division by 10.
  EXPECT_DOUBLE_EQ(sliderValue(0.12345), 12.3);
  EXPECT_EQ(sliderValue(1), 100);
  EXPECT_EQ(sliderValueText(12.3), "12% across the room");
  EXPECT_EQ(sliderValueText(99.6), "100% across the room");
}

}  // namespace
}  // namespace lanternby::room::camera
