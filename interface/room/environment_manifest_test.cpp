/*
 * Checks the manifest reader, the room clock, the shimmer phases and the layout arithmetic against
 * the environment file in the source tree and small variations of it. Most tests load that file
 * through shipped, change the JSON in memory and read it again, so they also pin the file's own
 * values and fail when those are edited. LANTERNBY_SOURCE_DIR must be defined for the build.
 * Expected numbers are mostly written out as formulas, to show which input each one comes from.
 */
#include "environment_manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace lanternby::room {
namespace {

// Each call reads the file afresh, so a test may alter its copy freely. Text that does not parse
// gives a default Json, which the reader refuses because it is not an object.
Json shipped() {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/environment.json");
  std::stringstream text;
  text << file.rdbuf();
  return parseJson(text.str()).value_or(Json());
}

TEST(EnvironmentManifest, TheShippedLakeHasItsVideoUnderItsShimmer) {
  auto manifest = readEnvironmentManifest(shipped());
  ASSERT_TRUE(manifest.ok()) << manifest.error().code;
  EXPECT_EQ(manifest->fps, 20);
  EXPECT_EQ(manifest->backgroundFps, 8);
  // The order is part of the check: the video has the lower z and comes first.
  ASSERT_EQ(manifest->layers.size(), 2u);
  const auto& video = manifest->layers[0];
  const auto& shimmer = manifest->layers[1];
  EXPECT_EQ(video.id, "distant-lake-video");
  ASSERT_TRUE(video.video);
  EXPECT_EQ(video.video->motion, "/rooms/reading-room/environment/lake/water-loop.mp4");
  EXPECT_EQ(video.video->playbackRate, 0.65);
  EXPECT_EQ(video.rect, (PlateBox{0.40625, 0.27875, 0.596875, 0.34375}));
  ASSERT_TRUE(shimmer.shimmer);
  EXPECT_EQ(shimmer.shimmer->sourceWidth, 488);
  EXPECT_EQ(shimmer.shimmer->patternSizePx, (std::array<double, 2>{96, 9}));
  EXPECT_EQ(shimmer.shimmer->seed, 0.61);
}

// Appends three broken copies of the video layer and one good one. The two original layers and
// "fast" remain, which makes three.
TEST(EnvironmentManifest, BrokenLayersAreLeftOutAndTheRestKeptInDrawingOrder) {
  Json manifest = shipped();
  Json broken = manifest["layers"][0];
  broken["rect"] = {0.5, 0.3, 0.4, 0.35};  // right edge left of the left edge
  Json unknownKind = manifest["layers"][0];
  unknownKind["kind"] = "waterfall";
  Json badRate = manifest["layers"][0];
  badRate["playbackRate"] = "fast";
  Json fastVideo = manifest["layers"][0];
  fastVideo["id"] = "fast";
  // Appended last but with the lowest z, so finding it at index 0 shows that the reader sorts.
  fastVideo["z"] = 1;
  fastVideo["playbackRate"] = 9;
  manifest["layers"].push_back(broken);
  manifest["layers"].push_back(unknownKind);
  manifest["layers"].push_back(badRate);
  manifest["layers"].push_back(fastVideo);
  // Removed so that the default is computed: fps 0.5 is raised to 1, and min(8, 1) gives 1.
  manifest.erase("backgroundFps");
  manifest["fps"] = 0.5;

  auto read = readEnvironmentManifest(manifest);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->layers.size(), 3u);
  EXPECT_EQ(read->layers[0].id, "fast");
  EXPECT_EQ(read->layers[0].video->playbackRate, 4) << "the rate is clamped to 4";
  EXPECT_EQ(read->fps, 1);
  EXPECT_EQ(read->backgroundFps, 1) << "without its own rate the background follows min(8, fps)";
}

TEST(EnvironmentManifest, RefusedWholeForAnotherVersionOrNoUsableLayer) {
  Json manifest = shipped();
  manifest["version"] = 2;
  EXPECT_EQ(readEnvironmentManifest(manifest).error().code, "unsupported environment v2");
  manifest = shipped();
  // With no mask each layer is dropped on its own, and the empty list then refuses the manifest.
  for (auto& layer : manifest["layers"]) layer.erase("mask");
  EXPECT_EQ(readEnvironmentManifest(manifest).error().code, "environment has no usable layers");
  EXPECT_FALSE(readEnvironmentManifest(Json::array()).ok());
}

TEST(RoomClock, TwoWindowsSynchronisedToOneServiceTimeShareTheShimmerPhase) {
  auto layer = *readEnvironmentManifest(shipped())->layers[1].shimmer;
  // Two windows opened at different moments: their frame clocks differ, the service clock does not.
  RoomClock first, second;
  // Both clocks arrive at 1,700,000,004,000 ms: the first adds 9000 - 5000 = 4000, the second
  // starts 400 ms later and adds 3700 - 100 = 3600.
  first.synchronize(1'700'000'000'000.0, 5'000);
  second.synchronize(1'700'000'000'400.0, 100);                             // welcomed 400 ms later
  double firstAt = first.seconds(9'000), secondAt = second.seconds(3'700);  // the same instant
  EXPECT_DOUBLE_EQ(firstAt, secondAt);
  auto a = shimmerPhases(layer, firstAt), b = shimmerPhases(layer, secondAt);
  EXPECT_NEAR(a.a[0], b.a[0], 1e-9);
  EXPECT_NEAR(a.b[1], b.b[1], 1e-9);

  RoomClock unsynchronised;
  // NAN is ignored, so the clock stays on frame time and 2500 ms reads as 2.5 s.
  unsynchronised.synchronize(NAN, 10);
  EXPECT_FALSE(unsynchronised.synchronized());
  EXPECT_EQ(unsynchronised.seconds(2500), 2.5);
}

TEST(ShimmerPhases, StartAtTheSeedAndDriftAtTheFlowPerTile) {
  WaterShimmerLayer layer;
  layer.patternSizePx = {96, 9};
  layer.flowA = {0.31, 0.43};
  layer.flowB = {-0.17, 0.72};
  layer.seed = 0.61;
  auto rest = shimmerPhases(layer, 0);
  EXPECT_NEAR(rest.a[0], 0.61, 1e-12);
  EXPECT_NEAR(rest.a[1], std::fmod(1.73 * 0.61, 1), 1e-12);
  EXPECT_NEAR(rest.b[0], std::fmod(2.19 * 0.61, 1), 1e-12);
  auto later = shimmerPhases(layer, 100);
  // 1.0553 plus 100 · 0.43 / 9 = 4.7778 is 5.8331, so the phase is about 0.833.
  EXPECT_NEAR(later.a[1], std::fmod(1.73 * 0.61 + 100 * 0.43 / 9, 1), 1e-9);
  // A negative flow wraps into 0…1.
  EXPECT_GE(later.b[0], 0);
  EXPECT_LT(later.b[0], 1);
  // The added 2 is a whole number and does not change the fraction: 1.3359 - 0.1771 + 2 = 3.1588
  // leaves about 0.159.
  EXPECT_NEAR(later.b[0], std::fmod(2.19 * 0.61 - 100 * 0.17 / 96 + 2, 1), 1e-9);
}

TEST(EnvironmentLayout, TheCanvasCoversTheLakeAndEachLayerGetsItsViewport) {
  auto manifest = *readEnvironmentManifest(shipped());
  // The negative x stands for a plate wider than the window, so the test also covers a stage that
  // begins off screen.
  StageRect stage{-20, 0, 1280, 800, 0.5};
  auto bounds = environmentBounds(manifest.layers, stage);
  EXPECT_NEAR(bounds.left, -20 + 0.40625 * 1280, 1e-9);
  EXPECT_NEAR(bounds.width, (0.596875 - 0.40625) * 1280, 1e-9);
  // The lake is 0.190625 · 1280 = 244 logical px wide, and the capped ratio of 1.5 makes that 366.
  EXPECT_EQ(environmentBackingSize(bounds.width, 1), 244);
  EXPECT_EQ(environmentBackingSize(bounds.width, 2), 366) << "at most 1.5 backing pixels per logical pixel";
  EXPECT_EQ(environmentBackingSize(0.2, 1), 1);
  auto viewport = layerViewport(manifest.layers[0], stage, bounds, 366);
  // This layer spans the whole union, so it starts at the origin; its height is 52 · 1.5 = 78.
  EXPECT_EQ(viewport, (Viewport{0, 0, 366, 78}));

  // A second, smaller layer sits where it is inside the union, counted from the bottom.
  EnvironmentLayer corner = manifest.layers[0];
  corner.rect = {0.5, 0.3, 0.55, 0.32};
  // A backing width of 244 equals the logical width, so k is 1 and the results are plain logical
  // distances: 120 from the left and 19 from the bottom.
  auto inner = layerViewport(corner, stage, bounds, 244);
  EXPECT_EQ(inner.x, static_cast<int>(std::lround((0.5 - 0.40625) * 1280)));
  EXPECT_EQ(inner.y, static_cast<int>(std::lround((0.34375 - 0.32) * 800)));
}

}  // namespace
}  // namespace lanternby::room
