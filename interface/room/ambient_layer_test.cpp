/*
 * Runs the layer against a fake platform and the shipped anima manifest, then inspects the styles,
 * canvas operations and leftover resources. The fixture lays out the root, builds the Stage and
 * reads the manifest; each test makes its own layer, so it can change page settings beforehand.
 * Time moves only through fake.loop: advance() fires the delay and runFrames() the draw behind it.
 */
#include "ambient_layer.h"

#include <gtest/gtest.h>

#include "css_number.h"
#include "room_fixture_for_testing.h"
#include "scene_fixture_for_testing.h"

namespace lanternby::room {
namespace {

class AmbientTest : public RoomFixture {
 protected:
  // The root gets its size before the Stage is built on it. Counts and coordinates expected below
  // come from the shipped anima.json, so editing that file can require changing them.
  AmbientTest() {
    layOut({1280, 800});
    stage = std::make_unique<Stage>(fake.platform(), root, plate, PlateSize{2560, 1600});
    anima = readAnimaManifest(parseJson(shippedRoomFile("anima.json")).value());
  }
  // Passes the fixture's current anima, so a test that resets it first gets a layer without a
  // manifest.
  std::unique_ptr<AmbientLayer> make(std::optional<double> at = std::nullopt) {
    return std::make_unique<AmbientLayer>(fake.platform(), root, *stage, anima, "/rooms/reading-room/plate.png", at);
  }
  std::vector<NodeId> all(const char* selector) { return fake.dom.querySelectorAll(root, selector); }
  // Null when no points canvas is in the page, so check it before calling fills().
  FakeCanvas2D* points() {
    NodeId canvas = fake.dom.querySelector(root, "canvas.points");
    return canvas ? fake.graphics.canvasContextOf(canvas) : nullptr;
  }
  // Counts the fills recorded since the last clearOps(), which may span several draws.
  int fills() {
    int n = 0;
    for (const FakeCanvasOp& op : points()->ops()) n += op.op == "fill";
    return n;
  }

  std::unique_ptr<Stage> stage;
  std::optional<AnimaManifest> anima;
};

TEST_F(AmbientTest, BuildsTheSkyFoliageGlowsAndPointsFromTheAnimaPoints) {
  auto ambient = make();
  ambient->start();
  EXPECT_EQ(all(".sky").size(), 8u);
  EXPECT_EQ(all(".foliage").size(), 3u);
  ASSERT_EQ(all(".glow").size(), 9u);
  EXPECT_NE(fake.dom.querySelector(root, "style[data-ambient]"), 0u);
  NodeId glow = all(".glow").front();
  // rfind from position 0 returns 0 only when the text starts with the prefix.
  EXPECT_EQ(fake.dom.getStyle(glow, "animation").rfind("flick-lamptablefar ", 0), 0u);
  // Centred on the light, 2·r·stage width across.
  StageRect rect = stage->rect();
  // 0.07 is the first light's radius and 0.4984 its centre; taking off one radius gives the left
  // edge.
  EXPECT_EQ(fake.dom.getStyle(glow, "width"), cssPx(2 * 0.07 * rect.w));
  EXPECT_EQ(fake.dom.getStyle(glow, "left"), cssPx(rect.x + 0.4984 * rect.w - 0.07 * rect.w));
  // At rest every sky image lines up with the plate: it is placed back by its pane's offset.
  NodeId pane = all(".sky").front();
  NodeId inner = fake.dom.querySelector(pane, ".sky__inner");
  EXPECT_EQ(fake.dom.getStyle(pane, "left"), cssPx(rect.x + 0.0859 * rect.w));
  EXPECT_EQ(fake.dom.getStyle(inner, "left"), cssPx(-0.0859 * rect.w));
  EXPECT_EQ(fake.dom.getStyle(inner, "top"), cssPx(-0.1325 * rect.h));
  EXPECT_EQ(fake.dom.getStyle(inner, "width"), cssPx(rect.w));
  EXPECT_EQ(fake.dom.getStyle(inner, "height"), cssPx(0.325 * rect.h));
  EXPECT_EQ(fake.dom.getStyle(inner, "--drift"), cssPx(40 * rect.scale));
  EXPECT_EQ(fake.dom.getStyle(inner, "background-image"), "url(\"/rooms/reading-room/plate-sky.png\")");
  EXPECT_NE(fake.dom.getStyle(inner, "animation").find("sky-drift 120s ease-in-out infinite"), std::string::npos);

  ASSERT_NE(points(), nullptr);
  // 200 ms passes the loop's delay of about 111 ms, and the single frame then performs the draw.
  fake.loop.advance(200);
  fake.loop.runFrames(1);
  EXPECT_GT(fills(), 100) << "village lights and stars";
  // Takes the first compositing change, because each draw ends by switching back to source-over.
  auto lighter = std::find_if(points()->ops().begin(), points()->ops().end(),
                              [](const FakeCanvasOp& op) { return op.op == "compositing"; });
  ASSERT_NE(lighter, points()->ops().end());
  EXPECT_EQ(lighter->text, "lighter") << "light adds to the plate";
}

TEST_F(AmbientTest, AStageResizeLaysEverythingOutAgain) {
  auto ambient = make();
  ambient->start();
  NodeId glow = all(".glow").front();
  std::string before = fake.dom.getStyle(glow, "width");
  fake.dom.setClientSize(root, {640, 400});
  // The Stage reports the new size on the next frame.
  fake.loop.runFrames(1);
  EXPECT_NE(fake.dom.getStyle(glow, "width"), before);
  EXPECT_EQ(fake.dom.getStyle(glow, "width"), cssPx(2 * 0.07 * stage->rect().w));
  EXPECT_EQ(fake.dom.getAttribute(fake.dom.querySelector(root, "canvas.points"), "width"), "640");
}

TEST_F(AmbientTest, HidingPausesEveryAnimationAndThePointCanvas) {
  auto ambient = make();
  ambient->start();
  fake.page.setHidden(true);
  for (NodeId node : all(".glow, .foliage, .sky__inner"))
    EXPECT_EQ(fake.dom.getStyle(node, "animation-play-state"), "paused");
  // Drops what start() drew, so anything recorded afterwards was drawn while hidden.
  points()->clearOps();
  fake.loop.advance(2000);
  fake.loop.runFrames(20);
  EXPECT_TRUE(points()->ops().empty()) << "nothing drawn while hidden";
  fake.page.setHidden(false);
  EXPECT_EQ(fake.dom.getStyle(all(".glow").front(), "animation-play-state"), "running");
  // No time has passed since the page was shown again, so this checks the immediate draw and not
  // the loop's.
  EXPECT_FALSE(points()->ops().empty());
}

TEST_F(AmbientTest, AFixedTimeFreezesEverythingAtThatMoment) {
  auto ambient = make(12.5);
  ambient->start();
  for (NodeId node : all(".glow, .foliage, .sky__inner")) {
    EXPECT_EQ(fake.dom.getStyle(node, "animation-play-state"), "paused");
    EXPECT_EQ(fake.dom.getStyle(node, "animation-delay"), "-12.5s");
  }
  // layout() has already drawn the fixed moment once; clearing that leaves only later draws to
  // detect.
  points()->clearOps();
  fake.loop.advance(2000);
  fake.loop.runFrames(20);
  EXPECT_TRUE(points()->ops().empty());
}

TEST_F(AmbientTest, NothingStartsWithReducedMotionOrWithoutAnima) {
  // Must be set before make(), because the constructor reads the preference.
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);
  auto still = make();
  still->start();
  EXPECT_TRUE(still->still());
  EXPECT_EQ(fake.dom.querySelector(root, ".ambient"), 0u);
  // Switched back so that the missing manifest is the only thing left to stop the second layer.
  fake.page.setMedia("(prefers-reduced-motion: reduce)", false);
  anima.reset();
  auto bare = make();
  bare->start();
  EXPECT_EQ(fake.dom.querySelector(root, ".ambient"), 0u);
}

TEST_F(AmbientTest, DestroyLeavesNothingBehind) {
  fake.page.setLocation("http://localhost/?diag");
  // Unreachable nodes are collected before the baseline is taken and again before comparing, so
  // both counts cover live nodes only.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount();
  std::size_t timers = fake.loop.pendingTimers();
  auto ambient = make();
  ambient->start();
  // Goes past the 1500 ms diagnostic delay, so the extra node exists and its removal is tested
  // too.
  fake.loop.advance(1600);
  EXPECT_NE(fake.dom.querySelector(root, ".ambient__diagnostic"), 0u);
  fake.loop.runFrames(3);
  ambient.reset();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  // Checked apart from the timers because the loop alternates between the two, and either may be
  // pending at destruction.
  EXPECT_EQ(fake.loop.pendingFrames(), 0u);
  EXPECT_TRUE(fake.graphics.canvasContexts().empty());
}

}  // namespace
}  // namespace lanternby::room
