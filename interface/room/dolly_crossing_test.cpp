/*
 * Tests the depth-plate renderer on a fake WebGL context, then the crossing that draws through it.
 * The DollyTest fixture supplies a platform, a canvas and two images, and its renderer tests read
 * back the recorded draws, uniforms and live objects. The CrossingPictureTest cases need no
 * platform: they feed fixed numbers to crossingPicture and compare the results with the tuning's
 * own values. The last two tests run a whole Crossing over a FakeSource, stepping the fake frame
 * loop by hand.
 */
#include <gtest/gtest.h>

#include "crossing.h"
#include "dolly_renderer.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::room {
namespace {

constexpr PlateSize kPlate{2560, 1600};
constexpr Vanish kVanish{0.5, 0.4};

class DollyTest : public ::testing::Test {
 protected:
  DollyTest() {
    canvas = fake.dom.createElement("canvas");
    fake.dom.appendChild(fake.dom.body(), canvas);
    fake.dom.setClientSize(canvas, {1000, 500});
    plate = fake.dom.createElement("img");
    depth = fake.dom.createElement("img");
    // Creation fails with "texture alloc" when an image has no picture, so both get one here and
    // the failure test takes one away.
    fake.graphics.setHasPicture(plate);
    fake.graphics.setHasPicture(depth);
  }
  // Uses EXPECT and returns null on failure, because a gtest ASSERT cannot be used in a function
  // that returns a value.
  std::unique_ptr<DollyRenderer> make() {
    auto made = DollyRenderer::create(fake.platform(), canvas, {plate, depth}, kPlate, kVanish);
    EXPECT_TRUE(made.ok());
    return made.ok() ? std::move(made.value()) : nullptr;
  }
  FakeGlContext& gl() { return *fake.graphics.glContextOf(canvas); }

  FakePlatform fake;
  NodeId canvas = 0, plate = 0, depth = 0;
};

TEST_F(DollyTest, RestingFrameIsTheCoverFitAnchoredAtTheVanishingPoint) {
  auto dolly = make();
  RestingFrame rest = dolly->restingFrame(1000, 500);
  // The plate is 1.6 times as wide as high and the window twice, so the width decides the cover
  // fit and the span is 1000 × 625.
  StageRect r = coverRect(1000, 500, kPlate);
  EXPECT_DOUBLE_EQ(rest.anchor.x, r.x + 0.5 * r.w);
  EXPECT_DOUBLE_EQ(rest.anchor.y, r.y + 0.4 * r.h);
  EXPECT_DOUBLE_EQ(rest.span.x, r.w);
  EXPECT_DOUBLE_EQ(rest.span.y, r.h);
}

TEST_F(DollyTest, RendersTheFrameAsUniformsWithAtMostTenLightsAndAScissoredDisc) {
  auto dolly = make();
  // A ratio of 2 doubles the backing store to 2000 × 1000, while uCanvas below stays at the client
  // size of 1000 × 500.
  dolly->resize(2);
  EXPECT_EQ(fake.dom.getAttribute(canvas, "width"), "2000");
  EXPECT_EQ(fake.dom.getAttribute(canvas, "height"), "1000");
  DollyFrame frame;
  frame.anchor = {500, 200};
  frame.span = {1000, 625};
  frame.zoom = 0;     // floored
  frame.pull = -0.5;  // no negative pull
  frame.brightness = 0.83;
  frame.saturation = 0.89;
  // Eleven lamps, one over the limit. Lamp i has amp 0.2 + i, so finding 9.2 in slot 9 shows that
  // the first ten were kept in order.
  for (int i = 0; i < 11; ++i) frame.lights.push_back({0.1 * i, 0.5, 0.05, 0.2 + i});
  frame.scissor = Rect{100.25, 50, 200, 100};
  dolly->render(frame);
  ASSERT_EQ(gl().draws().size(), 1u);
  const FakeGlDraw& draw = gl().draws().back();
  EXPECT_EQ(draw.count, 3) << "one triangle over the viewport";
  EXPECT_EQ(draw.uniforms.at("uLightCount"), std::vector<float>{10});
  EXPECT_EQ(draw.uniforms.at("uLightAmp[9]"), std::vector<float>{9.2f});
  EXPECT_FALSE(draw.uniforms.contains("uLightAmp[10]"));
  EXPECT_EQ(draw.uniforms.at("uZoom"), std::vector<float>{0.001f});
  EXPECT_EQ(draw.uniforms.at("uPull"), std::vector<float>{0});
  EXPECT_EQ(draw.uniforms.at("uCanvas"), (std::vector<float>{1000, 500}));
  EXPECT_EQ(draw.uniforms.at("uVanish"), (std::vector<float>{0.5f, 0.4f}));
  EXPECT_EQ(draw.uniforms.at("uLensK"), std::vector<float>{0}) << "no lens by default";
  // Height over width: 1600 / 2560.
  EXPECT_EQ(draw.uniforms.at("uPlateAspect"), std::vector<float>{0.625f});
  // Backing pixels, from the bottom: x = floor(100.25·2), y = floor(1000 − 150·2), w = ceil(400).
  ASSERT_TRUE(draw.scissor);
  EXPECT_EQ(*draw.scissor, (std::array<int, 4>{200, 700, 400, 200}));
  EXPECT_EQ(draw.textures.at(0), draw.textures.at(0));
  // The plate and its depth map must be bound to different texture units.
  EXPECT_NE(draw.textures.at(0), draw.textures.at(1));

  frame.scissor.reset();
  dolly->render(frame);
  EXPECT_FALSE(gl().draws().back().scissor) << "without a scissor the test is off";
}

TEST_F(DollyTest, FailuresNameTheirCause) {
  fake.graphics.setWebGlAvailable(false);
  auto none = DollyRenderer::create(fake.platform(), canvas, {plate, depth}, kPlate, kVanish);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code, "WebGL unavailable");

  // Each earlier failure is lifted or replaced before the next is set up, so the reported code
  // belongs to a single cause.
  fake.graphics.setWebGlAvailable(true);
  // The log after the prefix must survive into the error code. The link failure further down
  // carries no log and is reported as unknown.
  fake.graphics.failPrograms("fragment-shader-failed: ERROR: 0:3 bad");
  auto shader = DollyRenderer::create(fake.platform(), canvas, {plate, depth}, kPlate, kVanish);
  ASSERT_FALSE(shader.ok());
  EXPECT_EQ(shader.error().code, "shader: ERROR: 0:3 bad");
  fake.graphics.failPrograms("program-link-failed");
  auto link = DollyRenderer::create(fake.platform(), canvas, {plate, depth}, kPlate, kVanish);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error().code, "link: unknown");

  fake.graphics.failPrograms(std::nullopt);
  fake.graphics.setHasPicture(depth, false);
  auto texture = DollyRenderer::create(fake.platform(), canvas, {plate, depth}, kPlate, kVanish);
  ASSERT_FALSE(texture.ok());
  EXPECT_EQ(texture.error().code, "texture alloc");
}

TEST_F(DollyTest, ALostContextDrawsNothingUntilRestoredAndRebuilt) {
  auto dolly = make();
  dolly->resize(1);
  std::vector<bool> heard;
  dolly->onContextChange([&](bool lost) { heard.push_back(lost); });
  gl().loseContext();
  EXPECT_TRUE(dolly->lost());
  DollyFrame frame;
  frame.span = {1000, 625};
  // Rendering while the context is lost has to be a harmless no-op, with no draw recorded.
  dolly->render(frame);
  EXPECT_TRUE(gl().draws().empty());
  gl().restoreContext();
  EXPECT_FALSE(dolly->lost());
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  // Neither create nor resize is called again: the same renderer must draw once the context is
  // back.
  dolly->render(frame);
  EXPECT_EQ(gl().draws().size(), 1u);
  EXPECT_GE(gl().liveObjects(), 4u) << "program, buffer and both textures made again";
}

TEST_F(DollyTest, DestroyFreesTheObjectsAndLetsTheContextGo) {
  auto dolly = make();
  // Taken before destroy, so that the context can still be inspected afterwards.
  FakeGlContext* context = &gl();
  dolly->destroy();
  EXPECT_EQ(context->liveObjects(), 0u);
  EXPECT_TRUE(context->isLost());
}

// --- the crossing ---

SceneTuning tuning;

// The frame's anchor (300, 250) differs from the disc's centre (300, 260), which lets a test tell
// which of the two the crossing starts from.
CrossingStart startAt(double dived) {
  CrossingStart start;
  start.centre = {300, 260};
  start.radius = 150;
  start.dived = dived;
  start.frame.anchor = {300, 250};
  start.frame.zoom = 0.4;
  start.frame.shift = {0.001, -0.002};
  start.frame.lights = {{0.5, 0.4, 0.07, 0.25}};
  return start;
}

TEST(CrossingPictureTest, StartsOnThePortholesPictureAndEndsOnTheSeatedRoom) {
  RestingFrame rest{{640, 300}, {1280, 800}};
  CrossingStart start = startAt(0.4);
  CrossingPicture first = crossingPicture(tuning, start, rest, 1280, 720, 0);
  EXPECT_EQ(first.frame.anchor, start.centre) << "the aperture starts on the disc";
  EXPECT_DOUBLE_EQ(first.apertureRadius, 150);
  EXPECT_DOUBLE_EQ(first.frame.zoom, 0.4);
  // At p = 0 the dive has only got as far as the approach, so w is 0.4 and the pull lies four
  // tenths of the way from restPull to pull. The lens keeps the other 0.6.
  EXPECT_DOUBLE_EQ(first.frame.pull, tuning.restPull + (tuning.pull - tuning.restPull) * 0.4);
  EXPECT_DOUBLE_EQ(first.frame.lens->k, tuning.lensK * 0.6);
  // The rise contributes nothing at p = 0, and the dip's tail is about exp(−19.6), or 3e-9 of
  // dipDepth.
  EXPECT_NEAR(first.frame.brightness, tuning.brightStart - tuning.dipDepth * std::exp(-std::pow(0.62 / 0.14, 2)),
              1e-12);
  EXPECT_DOUBLE_EQ(first.frame.saturation, tuning.saturationStart);
  EXPECT_DOUBLE_EQ(first.rimOpacity, 1);
  EXPECT_DOUBLE_EQ(first.finishOpacity, 0);

  CrossingPicture last = crossingPicture(tuning, start, rest, 1280, 720, 1);
  EXPECT_EQ(last.frame.anchor, rest.anchor);
  EXPECT_EQ(last.frame.span, rest.span);
  EXPECT_DOUBLE_EQ(last.frame.zoom, 1);
  EXPECT_DOUBLE_EQ(last.frame.pull, 0);
  EXPECT_DOUBLE_EQ(last.frame.lens->k, 0);
  // The tail is longer at this end: (0.38 / 0.14)² is about 7.4, and exp(−7.4) is about 0.0006 of
  // dipDepth, hence the wider tolerance.
  EXPECT_NEAR(last.frame.brightness, 1, 1e-4) << "the dip's tail is all that is left";
  EXPECT_DOUBLE_EQ(last.frame.saturation, 1);
  EXPECT_DOUBLE_EQ(last.frame.lights.front().amp, 0) << "the room's glows take over";
  EXPECT_DOUBLE_EQ(last.finishOpacity, 1);
  EXPECT_DOUBLE_EQ(last.rimOpacity, 0);
  EXPECT_DOUBLE_EQ(last.apertureRadius, std::hypot(1280, 720) / 2);
}

TEST(CrossingPictureTest, TheApertureCoversTheWindowByTheOpeningTimeAndItsReciprocalRadiusIsLinear) {
  RestingFrame rest{{640, 300}, {1280, 800}};
  CrossingStart start = startAt(0);
  // Progress counts over moveMs but the aperture opens over openMs, so it is fully open at this
  // fraction of the move.
  double open = tuning.openMs / tuning.moveMs;
  CrossingPicture opened = crossingPicture(tuning, start, rest, 1280, 720, open);
  EXPECT_DOUBLE_EQ(opened.apertureRadius, std::hypot(1280, 720) / 2);
  EXPECT_EQ(opened.apertureCentre, rest.anchor);
  double v = std::hypot(1280, 720) / 2;
  CrossingPicture half = crossingPicture(tuning, start, rest, 1280, 720, open / 2);
  // Half the opening time must give the mean of the two reciprocals, about 0.00401, which is a
  // radius near 249.
  EXPECT_NEAR(1 / half.apertureRadius, (1 / 150.0 + 1 / v) / 2, 1e-12);
}

TEST(CrossingPictureTest, AFullyApproachedPortholeKeepsZoomOneAndItsPullDecaysWithProgressOnly) {
  RestingFrame rest{{640, 300}, {1280, 800}};
  CrossingStart start = startAt(1);
  start.frame.zoom = 1;
  for (double p : {0.0, 0.3, 0.7}) {
    CrossingPicture picture = crossingPicture(tuning, start, rest, 1280, 720, p);
    EXPECT_DOUBLE_EQ(picture.frame.zoom, 1);
    // With dived at 1, w stays at 1 and only the factor 1 − p is left: at p = 0.3 the pull is 0.7
    // of its tuned value.
    EXPECT_DOUBLE_EQ(picture.frame.pull, tuning.pull * (1 - p));
  }
}

// A source whose state never changes, so differences between frames come from the crossing alone.
// It counts how often it was asked to yield and borrows the renderer, which must outlive it.
class FakeSource final : public CrossingSource {
 public:
  explicit FakeSource(DollyRenderer& dolly, NodeId canvas) : m_dolly(dolly), m_canvas(canvas) {}
  DollyRenderer& dolly() override { return m_dolly; }
  DollyFrame currentFrame() override { return startAt(dived()).frame; }
  Point centre() const override { return {300, 260}; }
  double radius() const override { return 150; }
  double dived() const override { return 0.5; }
  std::vector<LitLamp> lightsAt(double) const override { return {{0.5, 0.4, 0.07, 0.25}}; }
  double since() const override { return 0; }
  NodeId canvas() const override { return m_canvas; }
  void yieldToCrossing() override { ++yields; }
  int yields = 0;

 private:
  DollyRenderer& m_dolly;
  NodeId m_canvas;
};

TEST_F(DollyTest, TheCrossingDrawsEveryFrameUntilDoneAndLeavesNothingBehind) {
  auto dolly = make();
  fake.page.setWindowSize({1000, 500});
  FakeSource source(*dolly, canvas);
  // Counted while the renderer and source already exist, so what is left over at the end can only
  // come from the crossing.
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount();
  int done = 0;
  {
    Crossing crossing(fake.platform(), fake.dom.body(), source, tuning, std::nullopt, [&] { ++done; });
    EXPECT_EQ(source.yields, 1);
    // No frame has been run yet: this draw comes from the constructor.
    EXPECT_EQ(gl().draws().size(), 1u) << "the first picture at once, with no jump";
    NodeId finish = fake.dom.querySelector(fake.dom.body(), ".crossing__finish");
    ASSERT_NE(finish, 0u);
    EXPECT_EQ(fake.dom.getStyle(finish, "opacity"), "0");
    EXPECT_NE(fake.dom.querySelector(fake.dom.body(), ".crossing__rim"), 0u);
    EXPECT_EQ(fake.dom.getStyle(canvas, "clip-path"), "circle(150px at 300px 260px)");
    fake.loop.runFrames(50);
    EXPECT_EQ(done, 0);
    fake.loop.runFrames(60);  // past 1500 ms
    EXPECT_EQ(done, 1);
    EXPECT_EQ(fake.dom.getStyle(finish, "opacity"), "1");
    EXPECT_EQ(fake.loop.pendingFrames(), 0u) << "no frame after the end";
  }
  // Leaving the scope ran the destructor, whose own complete() found the callback already spent.
  EXPECT_EQ(done, 1) << "done completes once";
  // Collects detached nodes first, so that only nodes still held count as left behind.
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
}

TEST_F(DollyTest, AFixedProgressDrawsOneFrameAndNeverCompletesUntilDestroyed) {
  auto dolly = make();
  fake.page.setWindowSize({1000, 500});
  FakeSource source(*dolly, canvas);
  int done = 0;
  auto crossing = std::make_unique<Crossing>(fake.platform(), fake.dom.body(), source, tuning, 0.5, [&] { ++done; });
  fake.loop.runFrames(200);
  // Still one draw after 200 frames, because a fixed progress requests no next frame.
  EXPECT_EQ(gl().draws().size(), 1u);
  EXPECT_EQ(done, 0);
  crossing.reset();
  EXPECT_EQ(done, 1) << "destroying completes done";
}

}  // namespace
}  // namespace lanternby::room
