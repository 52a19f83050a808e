/*
 * Checks the manifest parser against the reading room's real file instead of a made-up one. The
 * first tests read it whole and with optional keys removed; the table test then breaks one copy
 * per case and compares the exact message. Because the cases are patches on that file, the file
 * itself has to stay valid for their messages to come out as listed.
 */
#include "immersive_manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace lanternby::screen {
namespace {

// If the file cannot be read or parsed this yields a null value, which then shows up as "root must
// be an object" in the tests that expect success.
Json shipped() {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/immersive.json");
  std::stringstream text;
  text << file.rdbuf();
  return parseJson(text.str()).value_or(Json());
}

TEST(ImmersiveManifest, TheShippedReadingRoomReadsWhole) {
  auto manifest = parseImmersiveManifest(shipped());
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(manifest.ok()) << manifest.error().code;
  EXPECT_EQ(manifest->room, "reading-room");
  // Exact comparison of doubles works because the numbers are only parsed from decimal text and
  // copied, with no arithmetic in between.
  EXPECT_EQ(manifest->rig.screen, (PlateRect{0.357, 0.138, 0.294, 0.2646}));
  EXPECT_EQ(manifest->rig.screenHome, (PlateRect{0.38645, 0.131, 0.235, 0.2115}));
  EXPECT_EQ(manifest->rig.screenCanvas, (PlateRect{0.245, 0.131, 0.5124, 0.28275}));
  EXPECT_EQ(manifest->rig.screenLowline, 0.3956);
  EXPECT_EQ(manifest->rig.rearWallForeground, "/rooms/reading-room/immersive/rig/rear-wall-foreground.png");
  EXPECT_EQ(manifest->featuredVideo.youtubeVideoId, "SnUBb-FAlCY");
  EXPECT_EQ(manifest->featuredVideo.title, "Forest Rain");
  EXPECT_EQ(manifest->featuredVideo.tint, (std::array<double, 3>{0.42, 0.72, 0.56}));

  // The manifest is copied into the call, so the parsed one keeps its plain paths.
  ImmersiveManifest prefixed = withAssetPrefix(*manifest, "https://cdn.example");
  EXPECT_EQ(prefixed.rig.rearWallForeground,
            "https://cdn.example/rooms/reading-room/immersive/rig/rear-wall-foreground.png");
}

TEST(ImmersiveManifest, OptionalFieldsThatAreAbsentStayAbsent) {
  // shipped() reads the file anew each time, so the edits stay within this test.
  Json value = shipped();
  value["rig"].erase("screenHome");
  value["rig"].erase("screenLowline");
  value["rig"].erase("frameMaterialVertical");
  auto manifest = parseImmersiveManifest(value);
  ASSERT_TRUE(manifest.ok()) << manifest.error().code;
  EXPECT_FALSE(manifest->rig.screenHome);
  EXPECT_FALSE(manifest->rig.screenLowline);
  EXPECT_FALSE(manifest->rig.frameMaterialVertical);
  // The other frame material was not erased, which shows that the two are read independently.
  EXPECT_TRUE(manifest->rig.frameMaterialHorizontal);
}

// Each case breaks one thing (or two, to show which is reported first).
TEST(ImmersiveManifest, TheFirstBrokenFieldIsNamed) {
  struct Case {
    std::string change;  // a JSON merge patch on the shipped file
    std::string message;
  };
  // In a merge patch, objects merge key by key, null removes a key and other values, arrays
  // included, replace the old one. So a null case tests a missing field, and a patched tint leaves
  // the title alone. Cases with two faults pin the order: featuredVideo and the tint's length come
  // before rig.screen, the rig before the title, and the title before the tint's channels. The ids
  // of 5 and 21 characters lie just outside the allowed lengths.
  const std::vector<Case> cases = {
      {R"([])", "immersive manifest root must be an object"},
      {R"({"version": 2})", "immersive manifest version must be 1"},
      {R"({"version": "1"})", "immersive manifest version must be 1"},
      {R"({"room": "  "})", "immersive manifest room must be a non-empty string"},
      {R"({"rig": [1]})", "immersive manifest rig must be an object"},
      {R"({"featuredVideo": null, "rig": {"screen": 3}})", "immersive manifest featuredVideo must be an object"},
      {R"({"featuredVideo": {"youtubeVideoId": "abcde"}})",
       "immersive manifest featuredVideo.youtubeVideoId is invalid"},
      {R"({"featuredVideo": {"youtubeVideoId": "abc defgh"}})",
       "immersive manifest featuredVideo.youtubeVideoId is invalid"},
      {R"({"featuredVideo": {"youtubeVideoId": "abcdefghijklmnopqrstu"}})",
       "immersive manifest featuredVideo.youtubeVideoId is invalid"},
      {R"({"featuredVideo": {"tint": [1, 1]}, "rig": {"screen": 3}})",
       "immersive manifest featuredVideo.tint must contain three channels"},
      {R"({"rig": {"frameMaterialHorizontal": "/rooms/the-long-room/wood.webp"}})",
       "immersive manifest rig.frameMaterialHorizontal must stay inside room reading-room"},
      {R"({"rig": {"frameMaterialVertical": "/rooms/reading-room/../secret.png"}})",
       "immersive manifest rig.frameMaterialVertical must stay inside room reading-room"},
      {R"({"rig": {"rearWallForeground": null}})",
       "immersive manifest rig.rearWallForeground must be a non-empty string"},
      {R"({"rig": {"rearWallForeground": "/rooms/reading-roomx/a.png"}})",
       "immersive manifest rig.rearWallForeground must stay inside room reading-room"},
      {R"({"rig": {"screen": [0.5, 0.5, 0.6, 0.1]}})", "immersive manifest rig.screen must fit inside the plate"},
      {R"({"rig": {"screen": [0.5, 0.5, 0, 0.1]}})", "immersive manifest rig.screen must fit inside the plate"},
      {R"({"rig": {"screen": [0.1, 0.1, 0.2]}})", "immersive manifest rig.screen must be a rect"},
      {R"({"rig": {"screen": [0.1, 0.1, 1.2, 0.1]}})", "immersive manifest rig.screen[2] must be between 0 and 1"},
      {R"({"rig": {"screenHome": [0.1, "a", 0.2, 0.1]}})",
       "immersive manifest rig.screenHome[1] must be between 0 and 1"},
      {R"({"rig": {"screenCanvas": null}})", "immersive manifest rig.screenCanvas must be a rect"},
      {R"({"rig": {"screenLowline": -0.1}, "featuredVideo": {"title": ""}})",
       "immersive manifest rig.screenLowline must be between 0 and 1"},
      {R"({"featuredVideo": {"title": "", "tint": [2, 0, 0]}})",
       "immersive manifest featuredVideo.title must be a non-empty string"},
      {R"({"featuredVideo": {"tint": [0, 0.5, 1.5]}})",
       "immersive manifest featuredVideo.tint[2] must be between 0 and 1"},
  };
  for (const Case& c : cases) {
    Json patch = parseJson(c.change).value();
    // A patch that is not an object, such as the empty array, stands in for the whole manifest, so
    // that the root check can be reached.
    Json value = patch.is_object() ? shipped() : patch;
    if (patch.is_object()) value.merge_patch(patch);
    auto manifest = parseImmersiveManifest(value);
    // A case that is wrongly accepted ends the whole test, because there is no error to read; a
    // wrong message only fails its own case and the loop goes on. Both print the patch.
    ASSERT_FALSE(manifest.ok()) << c.change;
    EXPECT_EQ(manifest.error().code, c.message) << c.change;
  }
}

TEST(ImmersiveManifest, VideoIdsOfSixToTwentyCharacters) {
  // The accepted ids cover the hyphen and the underscore, and "abc_de" has the minimum of six
  // characters.
  EXPECT_TRUE(isManifestVideoId("SnUBb-FAlCY"));
  EXPECT_TRUE(isManifestVideoId("abc_de"));
  // One character too short; the next one has a fitting length but holds a slash.
  EXPECT_FALSE(isManifestVideoId("abcde"));
  EXPECT_FALSE(isManifestVideoId("abc/defgh"));
}

}  // namespace
}  // namespace lanternby::screen
