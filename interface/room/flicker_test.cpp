/*
 * Checks the flicker code against values worked out by hand, and the code built on it or beside
 * it: generated keyframes, mote fading, query overrides of the scene tuning, and the room manifest
 * reader. Many expectations rebuild a track with noiseTrack or flickerTrack and compare it with
 * what a higher layer produced, so they pin how the layers fit together and leave the noise values
 * themselves open.
 */
#include "flicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "ambient_layer.h"
#include "anima_manifest.h"
#include "scene_tuning.h"

namespace lanternby::room {
namespace {

// Reads the real data file under the source directory, which the build must supply as a string
// macro. Text that does not parse becomes a default Json, so the checks in the calling test do the
// reporting.
Json shippedAnima() {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/anima.json");
  std::stringstream text;
  text << file.rdbuf();
  return parseJson(text.str()).value_or(Json());
}

TEST(FlickerTest, HashIsFnv1aOverUtf16Units) {
  // With no units to mix in, the hash stays at its starting value.
  EXPECT_EQ(lightHash(""), 2166136261u);
  EXPECT_EQ(lightHash("a"), 0xe40c292cu);
  // "é" is one UTF-16 unit (0xE9), not its two UTF-8 bytes.
  std::uint32_t expected = (2166136261u ^ 0xE9u) * 16777619u;
  EXPECT_EQ(lightHash("\xC3\xA9"), expected);
}

TEST(FlickerTest, RandomSequenceTreatsSeedZeroAsOne) {
  FlickerRandom zero(0), one(1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zero.next(), one.next());
  FlickerRandom seeded(1);
  // The first step from state 1 stays below 2^32, so no wrapping enters the expected value of
  // about 0.2365.
  EXPECT_DOUBLE_EQ(seeded.next(), (1664525.0 + 1013904223.0) / 4294967296.0);
}

TEST(FlickerTest, TracksStayWithinOneAndGustsOnlyBlowFlamesOfTheTheatricalProfile) {
  AnimaLight lamp{"lamp-table-far", 0.5, 0.4, 0.07, 8.1, LightKind::Lamp};
  AnimaLight flame{"candle-desk-e", 0.9, 0.8, 0.026, 14.3, LightKind::Flame};
  for (const LightProfile* profile : {&kHonestLight, &kTheatricalLight})
    for (const AnimaLight* light : {&lamp, &flame}) {
      std::vector<double> track = flickerTrack(*light, *profile);
      ASSERT_EQ(track.size(), static_cast<std::size_t>(kFlickerSamples));
      // The small allowance covers rounding when the weighted octaves are divided by the sum of
      // their weights.
      for (double v : track) EXPECT_LE(std::abs(v), 1.0 + 1e-12);
    }
  // Exact equality is intended: with zero gusts the noise must come back untouched, not even
  // rescaled.
  std::vector<double> plain = noiseTrack(kFlickerSamples, kHonestLight.flameAlpha, lightHash(flame.id));
  EXPECT_EQ(flickerTrack(flame, kHonestLight), plain) << "honest flames have no gusts";
  std::vector<double> gusty = flickerTrack(flame, kTheatricalLight);
  std::vector<double> calm = noiseTrack(kFlickerSamples, kTheatricalLight.flameAlpha, lightHash(flame.id));
  // The gusty track may have been scaled down as a whole, so the dip is compared by a margin and
  // not by its raw depth.
  EXPECT_LT(*std::min_element(gusty.begin(), gusty.end()), *std::min_element(calm.begin(), calm.end()) - 0.2)
      << "a gust dips the flame well below its calm track";
  // The theatrical profile has three gusts, yet a lamp must ignore them.
  EXPECT_EQ(flickerTrack(lamp, kTheatricalLight),
            noiseTrack(kFlickerSamples, kTheatricalLight.lampAlpha, lightHash(lamp.id)));
}

TEST(FlickerTest, LampTracksLoopOverTheLightsPeriodAndInterpolate) {
  AnimaLight lamp{"lamp-window-w", 0.2, 0.37, 0.062, 6.3, LightKind::Lamp};
  LampTracks tracks({lamp}, kTheatricalLight);
  std::vector<double> track = flickerTrack(lamp, kTheatricalLight);
  auto at = [&](double t) { return tracks.at(t).front().amp; };
  EXPECT_NEAR(at(0), 0.2 + track[0] * 0.05, 1e-12);
  // 18.9 / 6.3 may land a hair under 3 in floating point; the value then comes from the end of the
  // loop, blended almost wholly into sample 0, hence the looser tolerance.
  EXPECT_NEAR(at(6.3 * 3), at(0), 1e-9) << "seamless over whole periods";
  double half = 6.3 / 96 / 2;  // halfway between samples 0 and 1
  // Half a sample step is about 0.0328 s, which puts the position at 0.5 and weighs both
  // neighbours equally.
  EXPECT_NEAR(at(half), 0.2 + (track[0] + track[1]) / 2 * 0.05, 1e-9);
  LitLamp lit = tracks.at(1).front();
  EXPECT_EQ((std::array<double, 3>{lit.x, lit.y, lit.r}), (std::array<double, 3>{0.2, 0.37, 0.062}));
}

TEST(FlickerTest, ProfilesAndAnimationNames) {
  EXPECT_STREQ(lightProfile("honest").name, "honest");
  EXPECT_STREQ(lightProfile("theatrical").name, "theatrical");
  EXPECT_STREQ(lightProfile("neon").name, "theatrical");
  EXPECT_EQ(flickerAnimationName("lamp-table-far"), "flick-lamptablefar");
  // Punctuation, the space and the angle brackets drop out, so the id's text cannot end the style
  // element or break the keyframe name.
  EXPECT_EQ(flickerAnimationName("a_b.c 9</style>"), "flick-abc9style");
}

TEST(FlickerTest, KeyframesCloseTheLoopOnTheFirstSample) {
  AnimaLight lamp{"lamp-desk-w", 0.1, 0.71, 0.058, 6.7, LightKind::Lamp};
  std::string css = ambientKeyframes({lamp}, kHonestLight);
  std::vector<double> track = flickerTrack(lamp, kHonestLight);
  char first[32];
  // Base 0.2 and amplitude 0.015 are the honest lamp's values, printed with the four decimals the
  // stylesheet uses.
  std::snprintf(first, sizeof first, "%.4f", 0.2 + track[0] * 0.015);
  EXPECT_NE(css.find("@keyframes flick-lampdeskw{0.00%{opacity:" + std::string(first) + "}"), std::string::npos);
  EXPECT_NE(css.find("1.04%{opacity:"), std::string::npos) << "sample 1 at 1/96";
  // The 96 samples cover 0 to just under 100 percent, so the first one is repeated at 100 to avoid
  // a jump on restart.
  EXPECT_NE(css.find("100.00%{opacity:" + std::string(first) + "}"), std::string::npos);
  EXPECT_NE(css.find("@keyframes shimmer{from{opacity:0}to{opacity:0.09}}"), std::string::npos);
}

TEST(FlickerTest, MoteIsDarkAtBothEndsOfItsRise) {
  AmbientMote mote{0, 0, 0, 0, 0.05, 1, 0.1};
  EXPECT_DOUBLE_EQ(moteAlpha(mote), 0);
  mote.rise = 1;
  EXPECT_NEAR(moteAlpha(mote), 0, 1e-12);
  mote.rise = 0.5;
  // Halfway up, the alpha reaches the mote's full 0.1.
  EXPECT_DOUBLE_EQ(moteAlpha(mote), 0.1);
}

TEST(SceneTuningTest, QueryOverridesOnlyWithFiniteNumbers) {
  PageLocation location;
  // Only the first value is a complete finite number. "12x" matters most: a parser that stops at
  // the first bad character would accept it as 12.
  location.query = {{"pull", "0.5"}, {"moveMs", "abc"}, {"hoverMs", ""}, {"lensK", "inf"}, {"openMs", "12x"}};
  SceneTuning tuning = sceneTuning(location);
  EXPECT_EQ(tuning.pull, 0.5);
  EXPECT_EQ(tuning.moveMs, 1500);
  EXPECT_EQ(tuning.hoverMs, 620);
  EXPECT_EQ(tuning.lensK, 0.05);
  EXPECT_EQ(tuning.openMs, 980);
}

TEST(AnimaManifestTest, ReadsTheShippedRoomAndLeavesOutBrokenMembers) {
  auto anima = readAnimaManifest(shippedAnima());
  // Asserted, not merely expected, because the lines below dereference the result.
  ASSERT_TRUE(anima);
  ASSERT_EQ(anima->lights.size(), 9u);
  EXPECT_EQ(anima->lights[0], (AnimaLight{"lamp-table-far", 0.4984, 0.415, 0.07, 8.1, LightKind::Lamp}));
  EXPECT_EQ(anima->lights[5].kind, LightKind::Flame);
  ASSERT_TRUE(anima->sky);
  EXPECT_EQ(anima->sky->strips.size(), 8u);
  EXPECT_EQ(anima->sky->source, "/rooms/reading-room/plate-sky.png");
  EXPECT_DOUBLE_EQ(anima->sky->sourceH, 0.325);
  EXPECT_EQ(anima->foliage.size(), 3u);
  EXPECT_FALSE(anima->village.empty());
  EXPECT_FALSE(anima->stars.empty());

  // One valid entry sits among broken ones: b has a negative radius, c an unknown kind, and the
  // last light has no id. The village list holds a point with one coordinate and a bare string,
  // and the second foliage box has a third number smaller than its first.
  Json broken = parseJson(R"({"lights": [{"id": "a", "x": 0.1, "y": 0.2, "r": 0.05, "period": 3, "kind": "lamp"},
      {"id": "b", "x": 0.1, "y": 0.2, "r": -1, "period": 3, "kind": "lamp"},
      {"id": "c", "x": 0.1, "y": 0.2, "r": 0.05, "period": 3, "kind": "torch"},
      {"x": 0.1, "y": 0.2, "r": 0.05, "period": 3, "kind": "flame"}],
    "field": {"village": [[0.1, 0.2], [0.3], "x"]},
    "sky": {"strips": [[0.1, 0.2]], "top": 0.3, "featherFrom": 0.35, "bottom": 0.2, "driftPx": 4, "periodSec": 6},
    "foliage": [[0, 0, 1, 1], [0.5, 0.5, 0.4, 0.6]]})")
                    .value();
  auto partial = readAnimaManifest(broken);
  ASSERT_TRUE(partial);
  ASSERT_EQ(partial->lights.size(), 1u);
  EXPECT_EQ(partial->lights[0].id, "a");
  EXPECT_EQ(partial->village.size(), 1u);
  EXPECT_FALSE(partial->sky) << "a sky whose bottom is above its top";
  EXPECT_EQ(partial->foliage.size(), 1u);
  // Broken members are dropped one by one, but a top level that is not an object rejects the whole
  // manifest.
  EXPECT_FALSE(readAnimaManifest(Json::array()));
}

}  // namespace
}  // namespace lanternby::room
