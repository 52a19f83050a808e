/*
 * Checks which paths receive the prefix, how a whole JSON value is rewritten, and how flag codes
 * are encoded. The prefix is passed in explicitly, so the results do not depend on the build
 * setting.
 */
#include "asset_url.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

TEST(AssetUrl, PrefixesOnlyRewritablePathsAndNeverTwice) {
  struct Case {
    std::string prefix, path, expected;
  } cases[] = {
      {"/mirror/", "/rooms/reading-room/room.json", "/mirror/rooms/reading-room/room.json"},
      {"/mirror/", "/v1/avatars/abc.webp", "/v1/avatars/abc.webp"},
      {"/mirror/", "/mirror/flags/fr.svg", "/mirror/flags/fr.svg"},
      {"/mirror/", "/places.json", "/mirror/places.json"},
      {"/mirror/", "/rooms", "/rooms"},  // only paths below the directory
      {"/mirror/", "https://cdn.example/rooms/x", "https://cdn.example/rooms/x"},
      {" https://cdn.example/ ", "/sounds/settle.mp3", "https://cdn.example/sounds/settle.mp3"},
      {"https://cdn.example", "/onboarding/people/a.webp", "https://cdn.example/onboarding/people/a.webp"},
      {"", "/rooms/reading-room/room.json", "/rooms/reading-room/room.json"},
      {"  ", "/fonts/a.woff2", "/fonts/a.woff2"},
      {"/", "/fonts/a.woff2", "/fonts/a.woff2"},  // "/" trims to nothing
  };
  for (const Case& c : cases) EXPECT_EQ(assetUrl(c.path, c.prefix), c.expected) << c.prefix << " " << c.path;
}

TEST(AssetUrls, RewritesEveryTextAndKeepsShapeAndKeys) {
  // The first key looks like a rewritable path yet must stay, while the text "/v1/x" matches no
  // entry.
  Json manifest = *parseJson(R"({
    "/rooms/key": "/rooms/a/plate.webp",
    "layers": [{"src": "/rooms/a/depth.png", "opacity": 0.5}, "/v1/x", null, true],
    "count": 3
  })");
  Json rewritten = assetUrls(manifest, "/m");
  EXPECT_EQ(rewritten, *parseJson(R"({
    "/rooms/key": "/m/rooms/a/plate.webp",
    "layers": [{"src": "/m/rooms/a/depth.png", "opacity": 0.5}, "/v1/x", null, true],
    "count": 3
  })"));
}

TEST(FlagUrl, NamesAFlagAndNothingElse) {
  EXPECT_EQ(flagUrl("fr", ""), "/flags/fr.svg");
  EXPECT_EQ(flagUrl("de", "/mirror/"), "/mirror/flags/de.svg");
  // Encoded slashes keep the code within one path segment, so the dots cannot climb to another
  // directory.
  EXPECT_EQ(flagUrl("../../v1/me", ""), "/flags/..%2F..%2Fv1%2Fme.svg");
  // Left raw, "?" would start a query and "#" a fragment, cutting ".svg" off the path.
  EXPECT_EQ(flagUrl("a?b#c", ""), "/flags/a%3Fb%23c.svg");
}

}  // namespace
}  // namespace lanternby
