/*
 * Pins down what the graphics and video fakes record, so that renderer tests can rely on it. The
 * two context tests drive a context through the GlContext interface and read the outcome through
 * the fake that glContextOf() finds for the same canvas id. They follow the draw records first,
 * then a loss and a restoration. The last test presents frames by hand to a watcher and ends its
 * registration midway.
 */
#include "fake_graphics.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

constexpr const char* kVertex = "attribute vec2 a; void main() { gl_Position = vec4(a, 0.0, 1.0); }";
constexpr const char* kFragment = "void main() { gl_FragColor = vec4(1.0); }";

TEST(FakeGraphics, DrawsRecordTheUniformsAndTexturesOfTheirMoment) {
  FakePlatform platform;
  FakeGraphics& graphics = platform.graphics;
  auto gl = graphics.webgl(7, {});
  FakeGlContext& fake = *graphics.glContextOf(7);
  auto program = gl->createProgram(kVertex, kFragment);
  ASSERT_TRUE(program.ok());
  GlObject texture = gl->createTexture({.wrap = GlWrap::Repeat});
  graphics.setHasPicture(9);
  EXPECT_TRUE(gl->uploadElement(texture, 9));
  EXPECT_FALSE(gl->uploadElement(texture, 10)) << "an element with no picture yet uploads nothing";

  gl->useProgram(program.value());
  gl->bindTexture(0, texture);
  float time = 1.5f;
  gl->setUniform(program.value(), "uTime", {&time, 1});
  gl->drawTriangleStrip(0, 4);
  // The same variable changes between the draws: the first record must still hold 1.5 and the
  // second 2.5, so each draw keeps its own copy of the uniforms.
  time = 2.5f;
  gl->setUniform(program.value(), "uTime", {&time, 1});
  gl->drawTriangleStrip(0, 4);

  ASSERT_EQ(fake.draws().size(), 2u);
  EXPECT_EQ(fake.draws()[0].uniforms.at("uTime"), std::vector<float>{1.5f});
  EXPECT_EQ(fake.draws()[1].uniforms.at("uTime"), std::vector<float>{2.5f});
  EXPECT_EQ(fake.draws()[0].textures.at(0), texture);
  EXPECT_EQ(fake.draws()[0].textureUploads.at(texture), 1);
  EXPECT_EQ(fake.textureOptions(texture)->wrap, GlWrap::Repeat);

  EXPECT_FALSE(gl->createProgram("void main() {}", kFragment).ok());
  graphics.failPrograms("fragment-shader-failed: bad");
  EXPECT_EQ(gl->createProgram(kVertex, kFragment).error().code, "fragment-shader-failed: bad");

  // `fake` refers to the context that gl owns and must not be used after this. The lookup comes
  // before WebGL is switched off, so its null is due to the destruction alone.
  gl.reset();
  EXPECT_EQ(graphics.glContextOf(7), nullptr);
  graphics.setWebGlAvailable(false);
  EXPECT_EQ(graphics.webgl(7, {}), nullptr);
}

TEST(FakeGraphics, LossStopsDrawingAndRestorationDropsEveryObject) {
  FakePlatform platform;
  FakeGraphics& graphics = platform.graphics;
  auto gl = graphics.webgl(7, {});
  FakeGlContext& fake = *graphics.glContextOf(7);
  std::vector<std::string> events;
  Registration lost = gl->onLost([&] { events.push_back("lost"); });
  Registration restored = gl->onRestored([&] { events.push_back("restored"); });
  GlObject program = gl->createProgram(kVertex, kFragment).value();
  gl->useProgram(program);

  EXPECT_TRUE(gl->forceLoss());
  EXPECT_TRUE(gl->isLost());
  gl->drawTriangleStrip(0, 4);
  EXPECT_TRUE(fake.draws().empty());
  EXPECT_TRUE(gl->readPixels(0, 0, 1, 1).empty());
  EXPECT_EQ(gl->createTexture({}), 0u);

  fake.restoreContext();
  EXPECT_EQ(events, (std::vector<std::string>{"lost", "restored"}));
  EXPECT_EQ(fake.liveObjects(), 0u);
  // The old id is used on purpose: the restored context holds no objects, so selecting it must not
  // make the next draw count.
  gl->useProgram(program);
  gl->drawTriangleStrip(0, 4);
  EXPECT_TRUE(fake.draws().empty()) << "a program of the lost context is gone";

  lost.reset();
  EXPECT_FALSE(fake.hasLostWatcher());
}

TEST(FakeVideoFrames, WatchersHearTheirVideoUntilTheirRegistrationEnds) {
  FakeVideoFrames frames;
  std::vector<double> times;
  Registration watcher = frames.onVideoFrame(3, [&](const VideoFrame& frame) { times.push_back(frame.mediaTime); });
  frames.presentFrame(3, 0.25);
  frames.presentFrame(4, 0.5);  // another element
  watcher.reset();
  frames.presentFrame(3, 0.75);
  EXPECT_EQ(times, std::vector<double>{0.25});
  EXPECT_EQ(frames.watcherCount(), 0u);
  // Without support, subscribing yields an inactive registration instead of a watcher.
  frames.setSupported(false);
  EXPECT_FALSE(frames.onVideoFrame(3, [](const VideoFrame&) {}).active());
}

}  // namespace
}  // namespace lanternby
