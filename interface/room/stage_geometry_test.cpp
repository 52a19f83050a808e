/*
 * Checks the stage geometry as plain functions, with no window or DOM. The plate tests share a
 * 2560 × 1600 plate, which at scale 0.5 is drawn 1280 × 800. Tables pair inputs with numbers
 * worked out by hand.
 */
#include "stage_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lanternby::room {
namespace {

constexpr PlateSize kPlate{2560, 1600};

TEST(StageGeometry, CoverFitCentresAndOverflowsEqually) {
  struct Case {
    double w, h;
    StageRect expected;
  };
  const Case cases[] = {
      {1280, 800, {0, 0, 1280, 800, 0.5}},     // 16:10 in 16:10: exactly
      {800, 800, {-240, 0, 1280, 800, 0.5}},   // square: left and right alike
      {1280, 1600, {-640, 0, 2560, 1600, 1}},  // portrait
      {2560, 800, {0, -400, 2560, 1600, 1}},   // very wide: top and bottom alike
  };
  for (const Case& c : cases) EXPECT_EQ(coverRect(c.w, c.h, kPlate), c.expected) << c.w << "x" << c.h;
  // A plate width of 0 would mean a division by zero, so the default rect comes back instead.
  EXPECT_EQ(coverRect(800, 600, {0, 1600}), StageRect{}) << "no plate size: nothing to draw";
}

TEST(StageGeometry, StandardDensitySnapsOutwardToWholePixels) {
  // 1001 × 700: the cover rect starts at x −59.5 and ends at 1060.5.
  StageRect one = measureStage({1001, 700, kPlate, std::nullopt, 1, true});
  EXPECT_EQ(one.x, -60);
  EXPECT_EQ(one.y, 0);
  EXPECT_EQ(one.w, 1121) << "floor of the start, ceil of the end";
  EXPECT_EQ(one.h, 700);
  // Snapping widened the plate from 1120 to 1121 and left the height alone, so 1121 / 2560 exceeds
  // 700 / 1600 and becomes the scale.
  EXPECT_DOUBLE_EQ(one.scale, 1121.0 / 2560);

  // At 1.25 the bounds fall on device pixels (multiples of 0.8 logical px).
  StageRect five = measureStage({1001, 700, kPlate, std::nullopt, 1.25, true});
  // -59.5 × 1.25 is -74.375, floored to -75, so x is -60; the end is 1325.625, raised to 1326,
  // which is 1060.8.
  EXPECT_DOUBLE_EQ(five.x, std::floor(-59.5 * 1.25) / 1.25);
  EXPECT_DOUBLE_EQ(five.x + five.w, std::ceil(1060.5 * 1.25) / 1.25);

  // Higher density keeps the exact cover rect.
  EXPECT_EQ(measureStage({1001, 700, kPlate, std::nullopt, 2, false}), coverRect(1001, 700, kPlate));
}

TEST(StageGeometry, FocusPansOnlyAPlateWiderThanTheWindow) {
  struct Case {
    const char* name;
    double w, h;
    std::optional<double> focus;
    double dpr;
    bool standard;
    double x;
  };
  // At 400 × 800 the plate is drawn 1280 wide, so x may run from -880 to 0. Focus 0 asks for 200
  // and is held at 0, focus 1 asks for -1080 and is held at -880, and 0.25 gives -120 with no
  // clamp.
  const Case cases[] = {
      {"no focus: centred", 400, 800, std::nullopt, 1, true, -440},
      {"0: left edges meet", 400, 800, 0.0, 1, true, 0},
      {"1: right edges meet", 400, 800, 1.0, 1, true, 400 - 1280},
      {"half: centred", 400, 800, 0.5, 1, true, -440},
      {"a quarter", 400, 800, 0.25, 1, true, 200 - 320},
      {"beyond 1 is clamped", 400, 800, 7.0, 1, true, 400 - 1280},
      {"rounded to a device pixel", 400, 800, 0.3333, 1, true, std::round(200 - 0.3333 * 1280)},
      {"not rounded at high density", 400, 800, 0.3333, 2, false, 200 - 0.3333 * 1280},
      {"wider window ignores it", 1280, 700, 0.0, 1, true, 0},
  };
  for (const Case& c : cases) {
    StageRect rect = measureStage({c.w, c.h, kPlate, c.focus, c.dpr, c.standard});
    EXPECT_DOUBLE_EQ(rect.x, c.x) << c.name;
    EXPECT_EQ(rect.y, measureStage({c.w, c.h, kPlate, std::nullopt, c.dpr, c.standard}).y) << c.name << ": only x";
  }
}

TEST(StageGeometry, DiscSnapping) {
  struct Case {
    double x, y, d, dpr;
    bool standard;
    DiscBox expected;
  };
  // In the first row the diameter rounds to 41 before the corner is worked out, so left is 100.3 -
  // 20.5 = 79.8, rounded to 80.
  const Case cases[] = {
      {100.3, 50.6, 41.4, 1, true, {80, 30, 41}},
      {100.3, 50.6, 0.2, 1, true, {100, 50, 1}},            // never below one pixel
      {100.3, 50.6, 41.4, 1.25, true, {79.2, 29.6, 41.6}},  // multiples of 0.8
      {100.3, 50.6, 41.4, 2, false, {100.3 - 20.7, 50.6 - 20.7, 41.4}},
  };
  for (const Case& c : cases) {
    DiscBox box = snapDisc(c.x, c.y, c.d, c.dpr, c.standard);
    // Steps of 0.8 have no exact binary form, so the boxes are compared within 1e-9.
    EXPECT_NEAR(box.left, c.expected.left, 1e-9) << c.d << " @" << c.dpr;
    EXPECT_NEAR(box.top, c.expected.top, 1e-9) << c.d << " @" << c.dpr;
    EXPECT_NEAR(box.diameter, c.expected.diameter, 1e-9) << c.d << " @" << c.dpr;
  }
}

TEST(StageGeometry, UnusableDevicePixelRatiosReadAsOne) {
  // Infinity passes a plain test for above 0, so it needs the finite check as well.
  for (double ratio : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(usableDevicePixelRatio(ratio), 1) << ratio;
  EXPECT_EQ(usableDevicePixelRatio(1.5), 1.5);
}

TEST(StageGeometry, ToScreen) {
  StageRect rect{-240, 0, 1280, 800, 0.5};
  EXPECT_EQ(toScreen(rect, 0.5, 0.25), (Point{400, 200}));
  EXPECT_EQ(toScreen(rect, 0, 1), (Point{-240, 800}));
}

}  // namespace
}  // namespace lanternby::room
