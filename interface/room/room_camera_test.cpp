/*
 * Puts the camera in a fake portrait touch window: synthetic touches, slider events and media
 * changes go in, and the focus, the stage's horizontal focus and the root's classes are read back.
 * The media query is set before the camera is built, so it starts active unless a test turns the
 * query off. Jumps can be checked at once, while animations need runFrames because they advance
 * inside frames. Delays are checked with exact advances of the clock.
 */
#include "room_camera.h"

#include <gtest/gtest.h>

#include "room_fixture_for_testing.h"

namespace lanternby::room {
namespace {

using Pointer = FakeUser::Pointer;

class RoomCameraTest : public RoomFixture {
 protected:
  // A 400 px wide window shows less than a third of the 1280 px plate, so there is room to pan,
  // and a drag of dx changes the focus by -dx / 1280.
  RoomCameraTest() {
    fake.page.setMedia(kCameraQuery, true);
    layOut({400, 800}, 2, false);  // the plate is drawn 1280 wide
    seat = fake.dom.createElement("button");
    fake.dom.appendChild(root, seat);
    fake.dom.setRect(seat, {100, 300, 40, 40});
    stage = std::make_unique<Stage>(fake.platform(), root, plate, PlateSize{2560, 1600});
  }

  // Called by the tests rather than the fixture, so that media, classes and storage can be
  // prepared first and the camera dies before the stage it borrows.
  std::unique_ptr<RoomCamera> makeCamera() { return std::make_unique<RoomCamera>(fake.platform(), root, *stage); }
  // The id is the same for all, so a move or release belongs to the press before it.
  static Pointer touch(double x, double y, int button = 0, const char* type = "touch") {
    Pointer pointer;
    pointer.x = x;
    pointer.y = y;
    pointer.button = button;
    pointer.pointerType = type;
    pointer.pointerId = 7;
    return pointer;
  }
  static DomEvent event(const char* type) {
    DomEvent e;
    e.type = type;
    return e;
  }
  // Presses at (200, 400), moves by (dx, dy) in steps of 10 ms, and lifts after holdMs more.
  void swipe(double dx, double dy, double holdMs = 0, int steps = 4) {
    fake.user.pointerDown(seat, touch(200, 400));
    for (int i = 1; i <= steps; ++i) {
      // Time passes before each move, which gives the last step its speed: swipe(-200, 0) covers
      // 50 px in 10 ms, or 5 px/ms.
      fake.loop.advance(10);
      fake.user.pointerMove(seat, touch(200 + dx * i / steps, 400 + dy * i / steps));
    }
    fake.loop.advance(holdMs);
    fake.user.pointerUp(seat, touch(200 + dx, 400 + dy));
  }
  bool rootHas(const char* name) { return fake.dom.hasClass(root, name); }

  NodeId seat = 0;
  std::unique_ptr<Stage> stage;
};

TEST_F(RoomCameraTest, FollowsItsMediaQuery) {
  auto camera = makeCamera();
  EXPECT_TRUE(camera->active());
  EXPECT_TRUE(rootHas("room--mobile-camera"));
  EXPECT_EQ(stage->horizontalFocus(), 0.5);
  NodeId range = fake.dom.querySelector(root, ".room-camera-nav .room-camera-nav__range");
  ASSERT_TRUE(range);
  EXPECT_EQ(fake.dom.getAttribute(range, "aria-label"), "Pan across the room");
  EXPECT_EQ(fake.dom.getAttribute(range, "aria-valuetext"), "50% across the room");
  EXPECT_TRUE(fake.dom.querySelector(root, ".room-camera-hint .room-camera-hint__gesture[aria-hidden=true]"));
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(root, ".room-camera-hint")), "Swipe to explore");

  fake.page.setMedia(kCameraQuery, false);
  EXPECT_FALSE(camera->active());
  EXPECT_FALSE(rootHas("room--mobile-camera"));
  EXPECT_FALSE(stage->horizontalFocus()) << "the plate is centred again";
  camera->focusOn(0.2);
  EXPECT_FALSE(stage->horizontalFocus()) << "inactive: only remembered";
  fake.page.setMedia(kCameraQuery, true);
  EXPECT_EQ(stage->horizontalFocus(), 0.2);
}

TEST_F(RoomCameraTest, ASwipePansAndSwallowsItsClickButATapOrAVerticalSwipeDoesNot) {
  auto camera = makeCamera();
  int clicks = 0;
  // Listens on the seat itself, so it counts just the clicks that get past the camera's capturing
  // listener on the root.
  Registration onSeat = fake.dom.listen(seat, "click", [&](DomEvent&) { ++clicks; });

  fake.user.click(seat, touch(200, 400));  // a tap
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(camera->focus(), 0.5);

  // The first step, 30 px straight up, passes the threshold as a vertical gesture and ends the
  // tracking, so the later steps do nothing.
  swipe(0, -120);  // mostly vertical
  EXPECT_EQ(camera->focus(), 0.5);
  EXPECT_FALSE(rootHas("room--camera-dragging"));

  fake.user.pointerDown(seat, touch(200, 400));
  fake.loop.advance(10);
  fake.user.pointerMove(seat, touch(192, 401));  // under 10 px: not yet a pan
  EXPECT_EQ(camera->focus(), 0.5);
  fake.loop.advance(10);
  EXPECT_FALSE(fake.user.pointerMove(seat, touch(72, 402))) << "a pan prevents the default action";
  EXPECT_TRUE(rootHas("room--camera-dragging"));
  EXPECT_DOUBLE_EQ(camera->focus(), 0.6) << "128 px of a 1280 px plate";
  EXPECT_EQ(stage->horizontalFocus(), camera->focus());
  fake.loop.advance(200);  // held still: no fling
  fake.user.pointerUp(seat, touch(72, 402));
  EXPECT_FALSE(rootHas("room--camera-dragging"));
  // Sent by hand with no time passing, so the suppression set by the release is still in force.
  // The second click finds the flag already used up.
  fake.dom.dispatch(seat, event("click"));
  EXPECT_EQ(clicks, 1) << "the click that ends a pan is swallowed";
  fake.dom.dispatch(seat, event("click"));
  EXPECT_EQ(clicks, 2) << "only that one";
  fake.loop.runFrames(30);
  EXPECT_DOUBLE_EQ(camera->focus(), 0.6);
}

TEST_F(RoomCameraTest, AQuickSwipeFlingsOnButOneHeldStillDoesNot) {
  auto camera = makeCamera();
  swipe(-200, 0);  // 50 px per 10 ms at release
  double released = camera->focus();
  EXPECT_NEAR(released, 0.5 + 200.0 / 1280, 1e-9);
  fake.loop.runFrames(1);
  EXPECT_GT(camera->focus(), released) << "the fling carries on";
  fake.loop.runFrames(30);
  // 5 px/ms for 140 ms is 700 px, or about 0.55 of the plate; added to 0.656 that passes 1 and is
  // clamped.
  EXPECT_EQ(camera->focus(), 1) << "5 px/ms for 140 ms reaches the edge";

  camera->focusOn(0.5, false);
  swipe(-200, 0, 90);
  EXPECT_NEAR(camera->focus(), 0.5 + 200.0 / 1280, 1e-9);
  fake.loop.runFrames(30);
  EXPECT_NEAR(camera->focus(), 0.5 + 200.0 / 1280, 1e-9) << "held still for 90 ms: no fling";
}

TEST_F(RoomCameraTest, PressesOnControlsAndPanelsNeverPan) {
  auto camera = makeCamera();
  NodeId card = fake.dom.createElement("div");
  fake.dom.addClass(card, "card");
  // The press lands on a child of the card, so the camera has to search upwards from the target,
  // not just test the target itself.
  NodeId inside = fake.dom.createElement("span");
  fake.dom.appendChild(root, card);
  fake.dom.appendChild(card, inside);
  fake.user.pointerDown(inside, touch(200, 400));
  fake.user.pointerMove(inside, touch(50, 400));
  fake.user.pointerUp(inside, touch(50, 400));
  EXPECT_EQ(camera->focus(), 0.5);
  // On the seat, where a pan could start, so the button alone is what refuses it.
  fake.user.pointerDown(seat, touch(200, 400, 2, "mouse"));
  fake.user.pointerMove(seat, touch(50, 400, 2, "mouse"));
  EXPECT_EQ(camera->focus(), 0.5) << "not the primary button";
}

TEST_F(RoomCameraTest, SliderJumpsAndFocusOnAnimates) {
  auto camera = makeCamera();
  NodeId range = fake.dom.querySelector(root, ".room-camera-nav__range");
  // Setting the value from the test stands for the thumb's new position; the input event after it
  // is what the camera listens to.
  fake.dom.setValue(range, "25");
  fake.dom.dispatch(range, event("input"));
  EXPECT_EQ(camera->focus(), 0.25) << "at once";
  EXPECT_EQ(fake.dom.getAttribute(range, "aria-valuetext"), "25% across the room");

  camera->focusOn(0.75);
  // The animation takes its first step in the next frame, so nothing has moved yet.
  EXPECT_EQ(camera->focus(), 0.25);
  fake.loop.runFrames(3);
  EXPECT_GT(camera->focus(), 0.25);
  EXPECT_LT(camera->focus(), 0.75);
  fake.loop.runFrames(30);
  EXPECT_EQ(camera->focus(), 0.75);

  // Set while the camera exists: the preference is asked for at each move, not stored at
  // construction.
  fake.page.setMedia(kReducedMotionQuery, true);
  camera->focusOn(0.1);
  EXPECT_EQ(camera->focus(), 0.1) << "reduced motion: immediate";
}

TEST_F(RoomCameraTest, ImmersiveCentresAndReturns) {
  auto camera = makeCamera();
  camera->focusOn(0.8, false);
  camera->setImmersive(true);
  EXPECT_TRUE(rootHas("room--camera-immersive"));
  EXPECT_EQ(camera->focus(), 0.5);
  // Refused at the press, so no drag or fling is left over to disturb the return to 0.8.
  swipe(-200, 0);
  EXPECT_EQ(camera->focus(), 0.5) << "no panning while immersive";
  // A repeated true must not save 0.5 over the 0.8 that is to be restored.
  camera->setImmersive(true);  // only once
  camera->setImmersive(false);
  EXPECT_FALSE(rootHas("room--camera-immersive"));
  fake.loop.runFrames(30);
  EXPECT_EQ(camera->focus(), 0.8);
}

TEST_F(RoomCameraTest, TheCoachShowsOncePerDevice) {
  {
    // The class selects the longer delay of 1150 ms in place of 850, and the two advances check
    // either side of it.
    fake.dom.addClass(root, "room--arriving");
    auto camera = makeCamera();
    fake.loop.advance(1149);
    EXPECT_FALSE(camera->coachVisible());
    fake.loop.advance(1);
    EXPECT_TRUE(camera->coachVisible());
    EXPECT_TRUE(fake.dom.querySelector(root, ".room-camera-hint--visible"));
    EXPECT_EQ(fake.storage.get(camera::kCoachSeenKey), "1");
    fake.loop.runFrames(20);
    EXPECT_NE(camera->focus(), 0.5) << "the coach nudges the room";
    fake.loop.runFrames(60);
    EXPECT_NEAR(camera->focus(), 0.5, 1e-9) << "and puts it back";
    fake.loop.advance(3200);
    EXPECT_FALSE(camera->coachVisible());
  }
  // The first camera was destroyed with its block, so what keeps the coach away is the stored "1",
  // not an object that remembers.
  auto again = makeCamera();
  fake.loop.advance(5000);
  EXPECT_FALSE(again->coachVisible()) << "seen on this device";
}

TEST_F(RoomCameraTest, TheCoachWaitsForANarrowWindowAndATouchHidesIt) {
  fake.page.setMedia(kCameraQuery, false);
  auto camera = makeCamera();
  fake.loop.advance(5000);
  EXPECT_FALSE(camera->coachVisible()) << "never in a wide window";
  EXPECT_FALSE(fake.storage.get(camera::kCoachSeenKey));

  // The delay counts from the moment the query matches, not from construction, so the 5000 ms
  // before do not shorten it.
  fake.page.setMedia(kCameraQuery, true);
  fake.loop.advance(850);
  ASSERT_TRUE(camera->coachVisible());
  fake.user.pointerDown(seat, touch(200, 400));
  EXPECT_FALSE(camera->coachVisible());
}

TEST_F(RoomCameraTest, UnavailableStorageCountsAsNotSeen) {
  fake.storage.setAvailable(false);
  auto camera = makeCamera();
  fake.loop.advance(850);
  EXPECT_TRUE(camera->coachVisible());
}

TEST_F(RoomCameraTest, DestroyLeavesNothingBehind) {
  std::size_t listeners = fake.dom.listenerCount();
  std::size_t watchers = fake.page.mediaWatcherCount();
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  auto camera = makeCamera();
  // Destroyed at its busiest: a pointer is captured, a drag is on and an animation is booked, so
  // each has to be undone.
  fake.user.pointerDown(seat, touch(200, 400));
  fake.user.pointerMove(seat, touch(100, 400));
  camera->focusOn(0.1);  // an animation is running
  camera.reset();
  EXPECT_FALSE(fake.dom.querySelector(root, ".room-camera-nav, .room-camera-hint"));
  for (const char* name : {"room--mobile-camera", "room--camera-dragging", "room--camera-immersive"})
    EXPECT_FALSE(rootHas(name)) << name;
  EXPECT_FALSE(stage->horizontalFocus());
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.page.mediaWatcherCount(), watchers);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  // A frame callback that outlived the camera would run here and use the removed slider.
  fake.loop.runFrames(30);
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

}  // namespace
}  // namespace lanternby::room
