/*
 * Pins down the arithmetic that places the floating conversation frame, the light derived from
 * that place and the record kept in storage. Frames read as x, y, width, height, so an expected
 * number can be worked out by hand from the margins, the 8 px gap under an obstacle and the
 * smallest size of 300 by 340.
 */
#include "conversation_frame.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_storage.h"

namespace lanternby::social {
namespace {

const ViewportBox kDesk{0, 0, 1280, 800};
const Obstacle kTopBar{0, 620, 64};

TEST(ConversationFrame, DefaultSitsInTheLowerLeftCorner) {
  // In the tall window the frame keeps 18 px below it: 800 − 340 − 18 = 442. In the short one 400
  // − 340 − 14 = 46, so the 14 px clamping margin decides.
  EXPECT_EQ(defaultFrame(kDesk, {}), (Frame{18, 442, 300, 340}));
  EXPECT_EQ(defaultFrame(ViewportBox{0, 0, 1280, 400}, {}), (Frame{18, 46, 300, 340}))
      << "a short window keeps the frame inside its bottom margin";
}

TEST(ConversationFrame, ClampKeepsTheFrameInsideAndClearOfObstacles) {
  struct Case {
    const char* what;
    Frame requested;
    ViewportBox viewport;
    std::vector<Obstacle> obstacles;
    Frame expected;
  };
  // Two 14 px margins cannot fit around 300 px in the 320 px viewport, and the right one wins: 320
  // − 300 − 14 = 6. The far edges follow the same sum, 1280 − 300 − 14 = 966 and 800 − 340 − 14 =
  // 446.
  const Case cases[] = {
      {"wider than the viewport is narrowed to viewport − 28",
       {0, 100, 2000, 400},
       {0, 0, 1000, 800},
       {},
       {14, 100, 972, 400}},
      {"never narrower than 300 even in a tiny viewport", {0, 100, 100, 100}, {0, 0, 320, 800}, {}, {6, 100, 300, 340}},
      {"dragged under the top bar is pushed 8 px below it", {100, 20, 300, 340}, kDesk, {kTopBar}, {100, 72, 300, 340}},
      {"beside the top bar it may rise to the margin", {640, 0, 300, 340}, kDesk, {kTopBar}, {640, 14, 300, 340}},
      {"on macOS the left edge cannot rise into the top 56 px",
       {0, 0, 300, 340},
       kDesk,
       {kWindowControls},
       {14, 56, 300, 340}},
      {"past the right and bottom edges", {1200, 700, 300, 340}, kDesk, {}, {966, 446, 300, 340}},
      {"a scrolled visual viewport", {0, 0, 300, 340}, {50, 200, 800, 600}, {}, {64, 214, 300, 340}},
  };
  for (const Case& c : cases) EXPECT_EQ(clampFrame(c.requested, c.viewport, c.obstacles), c.expected) << c.what;
}

TEST(ConversationFrame, ResizeFollowsTheNamedEdgesWithinLimits) {
  Frame start{100, 200, 300, 340};
  EXPECT_EQ(resizeFrame(start, "se", 50, 60, kDesk, {}), (Frame{100, 200, 350, 400}));
  EXPECT_EQ(resizeFrame(start, "se", -500, -500, kDesk, {}), (Frame{100, 200, 300, 340})) << "not below the minimum";
  // The opposite corner stays at (400, 540) while the dragged one stops, so the width is 400 − 14
  // = 386 and the height 540 − 72 = 468.
  EXPECT_EQ(resizeFrame(start, "nw", -500, -500, kDesk, {kTopBar}), (Frame{14, 72, 386, 468}))
      << "north-west stops at the margin and under the top bar";
  EXPECT_EQ(resizeFrame(start, "e", 5000, 0, kDesk, {}), (Frame{100, 200, 1166, 340})) << "east stops at the margin";
}

TEST(ConversationFrame, KeyLightFacesTheLamp) {
  // The angle is a CSS one, clockwise from straight up, and points away from the lamp: 180 plus
  // the arctangent of 0.169 / 0.905, about 10.6, rounds to 191.
  KeyLight light = keyLightFor(Frame{18, 442, 300, 340}, kDesk);
  // centre (168, 612) → (0.131, 0.765): dx −0.169, dy 0.905; the lamp is up and to the right
  EXPECT_EQ(light.angle, "191deg");
  EXPECT_EQ(light.x, "0.745");
  EXPECT_EQ(light.y, "0.000");
  EXPECT_EQ(light.strength, "0.546");
  EXPECT_EQ(light.dx, "-15.2px");
  EXPECT_EQ(light.dy, "31.0px");
}

TEST(ConversationFrame, RememberedStateIsReadStrictly) {
  FakeStorage storage;
  EXPECT_FALSE(readRememberedWindow(storage).frame);
  writeRememberedWindow(storage, Frame{1, 2, 300, 400}, false, "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");
  RememberedWindow back = readRememberedWindow(storage);
  EXPECT_EQ(back.frame, (Frame{1, 2, 300, 400}));
  EXPECT_FALSE(back.enabled);
  EXPECT_EQ(back.context, "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");

  // One fault refuses the whole record. The stored false for enabled is dropped together with the
  // frame, so the window comes back on and in the room.
  for (const char* broken : {R"({"version":2,"frame":{"x":1,"y":2,"width":300,"height":400},"enabled":false})",
                             R"({"version":1,"frame":{"x":1,"y":"2","width":300,"height":400},"enabled":false})",
                             R"({"version":1,"enabled":false})", "not json"}) {
    storage.set(kConversationWindowKey, broken);
    RememberedWindow ignored = readRememberedWindow(storage);
    EXPECT_FALSE(ignored.frame) << broken;
    EXPECT_TRUE(ignored.enabled) << broken;
    EXPECT_EQ(ignored.context, "room") << broken;
  }
  storage.set(kConversationWindowKey, R"({"version":1,"frame":{"x":1,"y":2,"width":300,"height":400},"enabled":"no"})");
  EXPECT_TRUE(readRememberedWindow(storage).enabled) << "enabled unless stored as false";
}

}  // namespace
}  // namespace lanternby::social
