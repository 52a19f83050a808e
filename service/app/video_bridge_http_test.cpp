// The video bridge page over real HTTP: what the desktop app frames, and the stand-in of the
// video service's player that only a test run (--video-player-stand-in) serves.

#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

namespace lanternby::testing {
namespace {

using VideoBridgeTest = ServiceFixture;

// Runs the same service with one extra serve argument. It is a class of its own, not a second
// alias, because it overrides serveArgs(), and its tests form a separate suite from those of the
// default run.
class StandInVideoBridgeTest : public ServiceFixture {
 protected:
  std::vector<std::string> serveArgs() const override { return {"--video-player-stand-in"}; }
};

TEST_F(VideoBridgeTest, ThePageMayBeFramedByTheAppAndLoadsTheRealPlayerOnly) {
  auto page = service().request("GET", "/v1/youtube-player?protocol=3");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-type").value_or(""), "text/html; charset=utf-8");
  EXPECT_FALSE(page.header("x-frame-options"));
  // A missing header becomes an empty text, in which the searches below find nothing, so both
  // checks fail.
  const std::string policy = page.header("content-security-policy").value_or("");
  EXPECT_NE(policy.find("frame-ancestors 'self' lanternby://app"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'self' https://www.youtube.com"), std::string::npos) << policy;
  EXPECT_NE(page.body.find("data-player-api=\"https://www.youtube.com/iframe_api\""), std::string::npos);
  EXPECT_NE(page.body.find("<script src=\"/v1/youtube-player/bridge.js\""), std::string::npos);

  auto script = service().request("GET", "/v1/youtube-player/bridge.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.header("content-type").value_or(""), "text/javascript; charset=utf-8");
  EXPECT_NE(script.body.find("lanternby-youtube-bridge"), std::string::npos);
  // A default serve never offers the stand-in.
  EXPECT_EQ(service().request("GET", "/v1/youtube-player/stand-in/iframe_api.js").status, 404);
  EXPECT_EQ(service().request("GET", "/v1/youtube-player/stand-in/clip.mp4").status, 404);
}

TEST_F(StandInVideoBridgeTest, ATestRunPlaysALocalClipThroughTheStandIn) {
  auto page = service().request("GET", "/v1/youtube-player?protocol=3");
  ASSERT_EQ(page.status, 200);
  // The page markup names the player script to load, so this attribute is what tells the two kinds
  // of run apart.
  EXPECT_NE(page.body.find("data-player-api=\"/v1/youtube-player/stand-in/iframe_api.js\""), std::string::npos);
  const std::string policy = page.header("content-security-policy").value_or("");
  EXPECT_EQ(policy.find("youtube.com"), std::string::npos) << "nothing is loaded from the video service: " << policy;
  auto standIn = service().request("GET", "/v1/youtube-player/stand-in/iframe_api.js");
  EXPECT_EQ(standIn.status, 200);
  EXPECT_NE(standIn.body.find("window.YT"), std::string::npos);
  // Range ends are inclusive: 0-99 is 100 bytes, and 206 shows that the clip can be fetched in
  // parts, as media players do.
  auto clip = service().request("GET", "/v1/youtube-player/stand-in/clip.mp4", std::nullopt, {{"Range", "bytes=0-99"}});
  EXPECT_EQ(clip.status, 206);
  EXPECT_EQ(clip.body.size(), 100u);
  EXPECT_EQ(clip.header("content-type").value_or(""), "video/mp4");
}

}  // namespace
}  // namespace lanternby::testing
