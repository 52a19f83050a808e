/*
 * Drives a Stage against a fake DOM, page and frame loop, and reads back the styles it writes and
 * the rects it reports. Size changes reach listeners on the next frame, while density and focus
 * changes reach them at once, so the tests run frames only where a size has changed under a live
 * stage.
 */
#include "stage.h"

#include <gtest/gtest.h>

#include "room_fixture_for_testing.h"

namespace lanternby::room {
namespace {

class StageTest : public RoomFixture {
 protected:
  // With a 2560 × 1600 plate this size gives a cover rect 1120 wide at x -59.5, so snapped and
  // exact placement differ.
  StageTest() { layOut({1001, 700}); }

  std::string style(const char* property) { return fake.dom.getStyle(plate, property); }
};

TEST_F(StageTest, StandardDensityPlacesThePlateOnWholePixelsWithoutATransform) {
  Stage stage(fake.platform(), root, plate, {2560, 1600});
  EXPECT_EQ(fake.dom.getAttribute(plate, "width"), "2560");
  EXPECT_EQ(fake.dom.getAttribute(plate, "height"), "1600");
  EXPECT_EQ(style("left"), "-60px");
  EXPECT_EQ(style("top"), "0px");
  EXPECT_EQ(style("width"), "1121px");
  EXPECT_EQ(style("height"), "700px");
  EXPECT_EQ(style("transform"), "");
  EXPECT_EQ(fake.dom.getStyle(root, "--room-crisp-ring"), "2px");
  // The snapped rect is used here: half of 1121 is 560.5, and half of 700 is 350.
  EXPECT_EQ(stage.toScreen(0.5, 0.5), (Point{-60 + 560.5, 350}));
  EXPECT_DOUBLE_EQ(stage.scalar(2560), 1121);
}

TEST_F(StageTest, HigherDensityUsesATransformAndADensityChangeAppliesAtOnce) {
  Stage stage(fake.platform(), root, plate, {2560, 1600});
  std::vector<StageRect> heard;
  Registration listener = stage.onResize([&](const StageRect& rect) { heard.push_back(rect); });

  // The ratio is set before the query flips, so that it already reads 2 when the flip triggers a
  // measurement.
  fake.page.setDevicePixelRatio(2);
  fake.page.setMedia(kStandardDensityQuery, false);
  ASSERT_EQ(heard.size(), 1u) << "notified at once";
  EXPECT_EQ(heard[0], coverRect(1001, 700, {2560, 1600}));
  // The left and width of the other mode must be cleared, or they would add to the transform.
  EXPECT_EQ(style("left"), "");
  EXPECT_EQ(style("width"), "");
  // The scale is max(1001 / 2560, 700 / 1600) = 0.4375, and x is (1001 - 1120) / 2.
  EXPECT_EQ(style("transform"), "translate(-59.5px, 0px) scale(0.4375)");
  EXPECT_EQ(style("transform-origin"), "0 0");
  EXPECT_EQ(fake.dom.getStyle(root, "--room-crisp-ring"), "1px");
  EXPECT_EQ(stage.snapDisc(100.3, 50.6, 41.4), (DiscBox{100.3 - 20.7, 50.6 - 20.7, 41.4}));

  fake.page.setDevicePixelRatio(1);
  fake.page.setMedia(kStandardDensityQuery, true);
  EXPECT_EQ(style("transform"), "");
  EXPECT_EQ(style("left"), "-60px");
}

TEST_F(StageTest, SizeChangesWithinOneFrameAreMeasuredOnce) {
  Stage stage(fake.platform(), root, plate, {2560, 1600});
  std::vector<StageRect> heard;
  Registration listener = stage.onResize([&](const StageRect& rect) { heard.push_back(rect); });
  fake.dom.setClientSize(root, {800, 800});
  // Both changes fall before the same frame, so just the last size is measured.
  fake.dom.setClientSize(root, {1280, 800});
  EXPECT_TRUE(heard.empty()) << "re-measured on the next frame";
  fake.loop.runFrames(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (StageRect{0, 0, 1280, 800, 0.5}));
  EXPECT_EQ(stage.rect(), heard[0]);
  fake.loop.runFrames(3);
  EXPECT_EQ(heard.size(), 1u) << "nothing changed: nothing measured";
}

TEST_F(StageTest, FocusIsClampedAndOnlyAChangeNotifies) {
  // Sized before the stage is built, so its first measurement already sees the narrow root and no
  // frame has to run.
  fake.dom.setClientSize(root, {400, 800});
  Stage stage(fake.platform(), root, plate, {2560, 1600});
  int heard = 0;
  Registration listener = stage.onResize([&](const StageRect&) { ++heard; });
  // -3 is held at 0, which moves x from -440 to 0 and notifies; the 0 that follows equals the
  // stored focus and does not.
  stage.setHorizontalFocus(-3);
  EXPECT_EQ(stage.horizontalFocus(), 0);
  EXPECT_EQ(stage.rect().x, 0);
  stage.setHorizontalFocus(0);
  EXPECT_EQ(heard, 1);
  stage.setHorizontalFocus(std::nullopt);
  EXPECT_EQ(stage.rect().x, -440) << "none centres the plate";
  EXPECT_EQ(heard, 2);
}

TEST_F(StageTest, DestroyLeavesNothingBehind) {
  std::size_t listenersBefore = fake.dom.listenerCount();
  std::size_t watchersBefore = fake.page.mediaWatcherCount();
  int heard = 0;
  {
    Stage stage(fake.platform(), root, plate, {2560, 1600});
    Registration listener = stage.onResize([&](const StageRect&) { ++heard; });
    fake.dom.setClientSize(root, {800, 800});  // a frame is pending when the stage ends
    listener.release();                        // and a listener is still registered
  }
  EXPECT_EQ(fake.dom.getStyle(root, "--room-crisp-ring"), "");
  EXPECT_EQ(fake.dom.listenerCount(), listenersBefore);
  EXPECT_EQ(fake.page.mediaWatcherCount(), watchersBefore);
  // Runs past the frame that was pending, then changes size and density: none of it may reach the
  // ended stage.
  fake.loop.runFrames(2);
  fake.dom.setClientSize(root, {500, 500});
  fake.page.setMedia(kStandardDensityQuery, false);
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace lanternby::room
