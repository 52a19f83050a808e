/*
 * Runs the lake renderer against a fake platform whose clock, network, media and graphics advance
 * as each test steps them. The fixture serves the shipped manifest and builds the stage. A test
 * arranges the page, makes a lake, gets it loaded, then steps frames and reads back the recorded
 * draws. Which layer drew is told from the uniforms of a draw, not from the renderer's own word
 * alone. Page location, media preference and HTTP replies are set before the lake is made, so that
 * the whole startup sees them.
 */
#include "environment_renderer.h"

#include <gtest/gtest.h>

#include "css_number.h"
#include "room_fixture_for_testing.h"
#include "scene_fixture_for_testing.h"

namespace lanternby::room {
namespace {

constexpr char kManifest[] = "/rooms/reading-room/environment.json";
constexpr char kVideo[] = "/rooms/reading-room/environment/lake/water-loop.mp4";

class EnvironmentTest : public RoomFixture {
 protected:
  EnvironmentTest() {
    layOut({1280, 800});
    fake.page.setWindowFocus(true);
    // A later reply for the same path replaces this one, which is how the failure cases swap in a
    // 404 or another manifest.
    fake.http.respond("GET", kManifest, {200, shippedRoomFile("environment.json"), "application/json"});
    stage = std::make_unique<Stage>(fake.platform(), root, plate, PlateSize{2560, 1600});
  }
  std::unique_ptr<EnvironmentRenderer> make(std::optional<double> fixedTime = std::nullopt) {
    // The lake keeps a reference to the stage, so the stage must outlive it. Tests hold the lake
    // in a local variable, which goes before the fixture's members do.
    return std::make_unique<EnvironmentRenderer>(fake.platform(), root, *stage, kManifest, fixedTime);
  }
  NodeId video() { return fake.dom.querySelector(root, "video"); }
  NodeId canvas() { return fake.dom.querySelector(root, "#environment"); }
  // Contexts pile up as a test makes more lakes; the newest one is the last. Null means that no
  // context was created, so tests that dereference this must have loaded a lake first.
  FakeGlContext* gl() { return fake.graphics.glContexts().empty() ? nullptr : fake.graphics.glContexts().back(); }
  // Each of the two programs sets a uniform that the other lacks, so its presence in a recorded
  // draw identifies the program.
  static bool isShimmer(const FakeGlDraw& draw) { return draw.uniforms.contains("uPhaseA"); }
  static bool isVideo(const FakeGlDraw& draw) { return draw.uniforms.contains("uStrength"); }
  // Starts and loads; the video, when there is one, has its data.
  void load(EnvironmentRenderer& lake) {
    lake.start();
    // The first settling brings the manifest in and the video element into being; only then is
    // there something to give data to. The second lets the startup that waited for that data go
    // on. In shader mode there is no video and the middle step is skipped.
    settleLoading(fake);
    if (NodeId v = video()) fake.media.loadData(v);
    settleLoading(fake);
  }
  // The video presents frames while time passes.
  void play(double ms) {
    // Each 50 ms step presents one video frame and then runs three 16 ms animation frames, so
    // play(200) presents four frames, at media times 0 to 0.15 s, and runs twelve animation
    // frames. Presenting this often keeps the video well inside its 1500 ms stall limit.
    for (double t = 0; t < ms; t += 50) {
      if (NodeId v = video()) fake.video.presentFrame(v, t / 1000);
      fake.loop.runFrames(3);
    }
  }

  std::unique_ptr<Stage> stage;
};

TEST_F(EnvironmentTest, TheVideoDrawsTheLakeOverItsRectangleAndTheShimmerWaits) {
  auto lake = make();
  load(*lake);
  ASSERT_NE(video(), 0u);
  EXPECT_EQ(fake.media.calls(video()).front(), "play");
  EXPECT_DOUBLE_EQ(fake.video.playbackRate(video()), 0.65);
  play(200);
  ASSERT_EQ(lake->phaseForTesting(), EnvironmentPhase::Shown);
  ASSERT_NE(canvas(), 0u) << "revealed in the root";
  EXPECT_TRUE(fake.dom.hasClass(canvas(), "environment--visible"));
  // The canvas covers exactly the lake: plate x 0.40625…0.596875 of a 1280-wide cover fit.
  StageRect rect = stage->rect();
  // The 1280 by 800 root has the same 16:10 shape as the plate, so a cover fit crops nothing: with
  // x = 0 and w = 1280 the left edge is 0.40625 * 1280 = 520 px.
  EXPECT_EQ(fake.dom.getStyle(canvas(), "left"), cssPx(rect.x + 0.40625 * rect.w));
  EXPECT_EQ(lake->drawableLayersForTesting(), std::vector<std::string>{"distant-lake-video"});
  ASSERT_FALSE(gl()->draws().empty());
  // Every draw is checked, not just the last, so a shimmer shown briefly before the video took
  // over would fail here.
  for (const FakeGlDraw& draw : gl()->draws()) EXPECT_FALSE(isShimmer(draw));
  EXPECT_TRUE(isVideo(gl()->draws().back()));
  EXPECT_EQ(gl()->draws().back().blend, GlBlend::Premultiplied);
}

TEST_F(EnvironmentTest, ShaderModeLoadsOnlyTheShimmer) {
  fake.page.setLocation("http://localhost/?water=shader");
  auto lake = make();
  load(*lake);
  EXPECT_EQ(video(), 0u);
  fake.loop.runFrames(10);
  EXPECT_EQ(lake->drawableLayersForTesting(), std::vector<std::string>{"distant-lake-fallback"});
  ASSERT_FALSE(gl()->draws().empty());
  EXPECT_TRUE(isShimmer(gl()->draws().back()));
}

TEST_F(EnvironmentTest, AVideoThatNeverPresentsAFrameIsDroppedForTheShimmer) {
  auto lake = make();
  load(*lake);
  // Loading gave the video its data but presented no frame, so one millisecond past the
  // first-frame limit of 1800 ms is enough to drop it.
  fake.loop.advance(kFirstVideoFrameMs + 1);
  settleLoading(fake);
  fake.loop.runFrames(5);
  ASSERT_EQ(lake->phaseForTesting(), EnvironmentPhase::Shown);
  EXPECT_EQ(lake->drawableLayersForTesting(), std::vector<std::string>{"distant-lake-fallback"});
  EXPECT_FALSE(fake.dom.getAttribute(video(), "src")) << "the failed video lets its source go";
  EXPECT_TRUE(isShimmer(gl()->draws().back()));
}

TEST_F(EnvironmentTest, AVideoThatStallsWhilePlayingGivesWayToTheShimmer) {
  auto lake = make();
  load(*lake);
  play(600);
  ASSERT_TRUE(isVideo(gl()->draws().back()));
  // At 16 ms a frame, the first 60 frames reach 960 ms since playing stopped and the next 60 reach
  // 1920 ms, one on each side of the stall limit.
  fake.loop.runFrames(60);  // about a second without a presented frame: still the video
  EXPECT_EQ(lake->drawableLayersForTesting(), std::vector<std::string>{"distant-lake-video"});
  fake.loop.runFrames(60);  // past 1500 ms
  EXPECT_EQ(lake->drawableLayersForTesting(), std::vector<std::string>{"distant-lake-fallback"});
  EXPECT_TRUE(isShimmer(gl()->draws().back()));
}

TEST_F(EnvironmentTest, NothingIsDrawnWhileHiddenAndTheVideoPauses) {
  auto lake = make();
  load(*lake);
  play(200);
  fake.page.setHidden(true);
  EXPECT_TRUE(fake.media.paused(video()));
  std::size_t draws = gl()->draws().size();
  // Both ways of passing time are tried, animation frames and timers. No pending frame afterwards
  // shows that the loop has stopped, rather than waking up and skipping its draws.
  fake.loop.runFrames(100);
  fake.loop.advance(5000);
  EXPECT_EQ(gl()->draws().size(), draws);
  EXPECT_EQ(fake.loop.pendingFrames(), 0u);
  fake.page.setHidden(false);
  EXPECT_FALSE(fake.media.paused(video()));
  play(200);
  EXPECT_GT(gl()->draws().size(), draws);
}

TEST_F(EnvironmentTest, KeepsTwentyFramesASecondWithFocusAndEightWithout) {
  fake.page.setLocation("http://localhost/?water=shader");
  auto lake = make();
  load(*lake);
  auto countOver = [&](double ms) {
    std::size_t before = gl()->draws().size();
    // 2000 ms gives 125 animation frames of 16 ms. Drawing every 50 ms yields about 40 draws and
    // every 125 ms about 16; the tolerance of 2 absorbs where the intervals fall between frames.
    fake.loop.runFrames(static_cast<int>(ms / 16));
    return gl()->draws().size() - before;
  };
  EXPECT_NEAR(static_cast<double>(countOver(2000)), 40, 2);
  fake.page.setWindowFocus(false);
  EXPECT_NEAR(static_cast<double>(countOver(2000)), 16, 2);
}

// Two windows of one place: their frame clocks differ, but both follow the service's time.
TEST(EnvironmentSyncTest, TwoWindowsSynchronisedToTheServiceDrawTheSamePhase) {
  // Each window has a platform, and so a clock, of its own. The lake is declared last so that it
  // is destroyed first, while the stage and platform it refers to still exist.
  struct Window {
    FakePlatform fake;
    NodeId root = 0, plate = 0;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<EnvironmentRenderer> lake;
  };
  // Held by pointer because the lake and stage refer to the platform inside the window, which must
  // not move when the vector grows.
  std::vector<std::unique_ptr<Window>> windows;
  for (double startedMsAgo : {0.0, 7321.0}) {
    auto w = std::make_unique<Window>();
    w->fake.loop.advance(startedMsAgo);  // this page has been open longer
    w->fake.page.setLocation("http://localhost/?water=shader");
    w->root = w->fake.dom.createElement("div");
    w->plate = w->fake.dom.createElement("img");
    w->fake.dom.appendChild(w->fake.dom.body(), w->root);
    w->fake.dom.appendChild(w->root, w->plate);
    w->fake.dom.setClientSize(w->root, {1280, 800});
    w->fake.http.respond("GET", kManifest, {200, shippedRoomFile("environment.json"), "application/json"});
    w->stage = std::make_unique<Stage>(w->fake.platform(), w->root, w->plate, PlateSize{2560, 1600});
    w->lake = std::make_unique<EnvironmentRenderer>(w->fake.platform(), w->root, *w->stage, kManifest, std::nullopt);
    w->lake->start();
    settleLoading(w->fake);
    w->lake->synchronize(1'700'000'000'000.0);  // the same welcome reaches both now
    windows.push_back(std::move(w));
  }
  // Both windows run 40 frames, 640 ms, after receiving the same service time, so their room
  // clocks should agree although the second page's own clock is 7321 ms ahead.
  for (auto& w : windows) w->fake.loop.runFrames(40);
  auto phase = [](Window& w) { return w.fake.graphics.glContexts().back()->draws().back().uniforms.at("uPhaseA"); };
  std::vector<float> a = phase(*windows[0]), b = phase(*windows[1]);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NEAR(a[0], b[0], 1e-4);
  EXPECT_NEAR(a[1], b[1], 1e-4);
}

TEST_F(EnvironmentTest, AFixedTimeDrawsOneFrozenFrameAndNeverAnimates) {
  fake.page.setLocation("http://localhost/?water=shader");
  auto lake = make(42.0);
  load(*lake);
  fake.loop.advance(10);
  ASSERT_EQ(lake->phaseForTesting(), EnvironmentPhase::Shown);
  EXPECT_TRUE(fake.dom.hasClass(canvas(), "environment--at-once"));
  std::size_t draws = gl()->draws().size();
  // Exactly one draw: a count of two would mean that a frame was queued after the frozen one.
  EXPECT_EQ(draws, 1u);
  fake.loop.runFrames(100);
  fake.loop.advance(3000);
  EXPECT_EQ(gl()->draws().size(), draws);
  // Layer 1 of the shipped manifest holds the shimmer. Its phases are computed here directly for
  // 42 s and compared with what reached the shader.
  ShimmerPhases expected = shimmerPhases(
      *readEnvironmentManifest(parseJson(shippedRoomFile("environment.json")).value()).value().layers[1].shimmer, 42.0);
  EXPECT_NEAR(gl()->draws().back().uniforms.at("uPhaseA")[0], expected.a[0], 1e-5);
}

TEST_F(EnvironmentTest, ALostContextLeavesThePlateAndARestoredOneDrawsAgain) {
  fake.page.setLocation("http://localhost/?water=shader");
  auto lake = make();
  load(*lake);
  fake.loop.runFrames(3);
  // The id is kept to show later that the same canvas returns to the root after the restore, not a
  // new one.
  NodeId shown = canvas();
  ASSERT_NE(shown, 0u);
  gl()->loseContext();
  EXPECT_EQ(canvas(), 0u) << "the canvas leaves; the plate shows unchanged";
  EXPECT_EQ(lake->phaseForTesting(), EnvironmentPhase::Lost);
  EXPECT_EQ(fake.loop.pendingFrames(), 0u);
  // Clearing the record makes the draws checked below ones made after the restore.
  gl()->clearDraws();
  gl()->restoreContext();
  fake.loop.runFrames(10);
  EXPECT_EQ(canvas(), shown);
  EXPECT_EQ(lake->phaseForTesting(), EnvironmentPhase::Shown);
  ASSERT_FALSE(gl()->draws().empty());
  EXPECT_TRUE(isShimmer(gl()->draws().back()));
}

TEST_F(EnvironmentTest, StillOrBrokenEnvironmentsLeaveThePlainPlate) {
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);
  auto still = make();
  still->start();
  settleLoading(fake);
  EXPECT_TRUE(still->still());
  EXPECT_EQ(still->phaseForTesting(), EnvironmentPhase::Idle);
  EXPECT_TRUE(fake.graphics.glContexts().empty());
  fake.page.setMedia("(prefers-reduced-motion: reduce)", false);

  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"manifest 404",
       [&] {
         fake.http.respond("GET", kManifest, {404, "", ""});
       }},
      {"no WebGL", [&] { fake.graphics.setWebGlAvailable(false); }},
      {"shader fails", [&] { fake.graphics.failPrograms("fragment-shader-failed: bad"); }},
      {"unsupported version",
       [&] {
         fake.http.respond("GET", kManifest, {200, R"({"version": 2, "layers": []})", ""});
       }},
  };
  // Each case breaks one thing, and the end of the loop body repairs all of them, so the next lake
  // fails for its own reason alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto lake = make();
    lake->start();
    settleLoading(fake);
    EXPECT_EQ(lake->phaseForTesting(), EnvironmentPhase::Failed);
    EXPECT_EQ(canvas(), 0u);
    fake.graphics.setWebGlAvailable(true);
    fake.graphics.failPrograms(std::nullopt);
    fake.http.respond("GET", kManifest, {200, shippedRoomFile("environment.json"), "application/json"});
  }
}

TEST_F(EnvironmentTest, BrokenImagesDropTheirLayer) {
  auto lake = make();
  lake->start();
  // The noise image fails to load, which costs the shimmer its layer while the video layer stays
  // usable.
  settleLoading(fake, {"/rooms/reading-room/environment/lake/noise.png"});
  fake.media.loadData(video());
  settleLoading(fake);
  play(300);
  EXPECT_EQ(lake->drawableLayersForTesting(), std::vector<std::string>{"distant-lake-video"});
  fake.loop.runFrames(120);  // the video stalls and nothing is left to draw
  EXPECT_TRUE(lake->drawableLayersForTesting().empty());
}

TEST_F(EnvironmentTest, DestroyLeavesNothingBehind) {
  // Garbage is collected before counting, so the baseline holds only nodes that are still in use.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount();
  std::size_t timers = fake.loop.pendingTimers();
  for (bool midway : {false, true}) {
    SCOPED_TRACE(midway ? "destroyed while loading" : "destroyed while shown");
    auto lake = make();
    lake->start();
    if (!midway) {
      // This calls start() a second time, which is harmless because loading begins only once.
      load(*lake);
      play(200);
    } else {
      // A single round of tasks, in place of full settling, leaves the load unfinished when the
      // lake goes.
      fake.loop.runTasks();
    }
    lake.reset();
    // Tasks that were already queued run now, after the lake is gone, so a callback that still
    // reached into it would show up here.
    fake.loop.runTasks();
    fake.dom.collectGarbage();
    EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
    EXPECT_EQ(fake.dom.listenerCount(), listeners);
    EXPECT_EQ(fake.loop.pendingTimers(), timers);
    EXPECT_EQ(fake.loop.pendingFrames(), 0u);
    EXPECT_EQ(fake.video.watcherCount(), 0u);
    // The list covers the contexts of both passes, so the second pass checks the first one's
    // again.
    for (FakeGlContext* context : fake.graphics.glContexts()) EXPECT_EQ(context->liveObjects(), 0u);
  }
}

}  // namespace
}  // namespace lanternby::room
