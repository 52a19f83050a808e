/*
 * Drives BrowserVideo through a fake platform and fake screen ports, where each test plays the
 * part of the video service. The usual order is open(), finishApiLoad(), created() and then
 * ready() or error(), since each step relies on what the one before it set up. Results are
 * gathered in outcome and states, and the commands sent are read back from the fake player.
 */
#include "browser_video.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_frames.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::screen {
namespace {

class BrowserVideoTest : public ::testing::Test {
 protected:
  // The mount needs a size, because the frame's layout is skipped when the width is zero.
  BrowserVideoTest() {
    mount = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), mount);
    fake.dom.setClientSize(mount, {640, 360});
  }
  void open(bool autoplay = true) {
    ScreenVideoOptions options;
    options.videoId = "L_LUpnjgPso";
    options.title = "Fireplace";
    options.autoplay = autoplay;
    options.onState = [this](int state) { states.push_back(state); };
    // The new handle is constructed before the assignment destroys the old one, so both exist for
    // a moment when a test opens twice.
    video = std::make_unique<BrowserVideo>(
        fake.platform(), screen.ports, mount, options, [this](Result<void> opened) { outcome = std::move(opened); },
        kPlayerApiUrl);
  }
  // The player the API built, with the frame it put in the host element's place.
  VideoPlayerId created() {
    // Call this after the API has loaded, when the player exists, and before ready(), because
    // onReady asks for the frame.
    VideoPlayerId id = screen.videos.lastPlayer();
    NodeId frameNode = fake.dom.createElement("iframe");
    fake.dom.appendChild(fake.dom.querySelector(mount, ".immersive-screen-player__api"), frameNode);
    screen.videos.setFrame(id, frameNode);
    return id;
  }
  // Keeps the order and drops the values.
  std::vector<VideoCommand> commands(VideoPlayerId id) {
    std::vector<VideoCommand> list;
    for (auto& [command, value] : screen.videos.player(id).commands) list.push_back(command);
    return list;
  }

  // The fakes are declared before video, so they outlive the handle that refers to them.
  FakePlatform fake;
  FakeScreenPorts screen;
  NodeId mount = 0;
  std::unique_ptr<BrowserVideo> video;
  std::optional<Result<void>> outcome;
  std::vector<int> states;
};

TEST_F(BrowserVideoTest, LoadsTheApiOnceAndCreatesAQuietPlayer) {
  open();
  EXPECT_EQ(screen.videos.apiScripts(), (std::vector<std::string>{"https://www.youtube.com/iframe_api"}));
  screen.videos.finishApiLoad(ApiLoadOutcome::Loaded);
  VideoPlayerId id = created();
  auto& player = screen.videos.player(id);
  EXPECT_EQ(player.videoId, "L_LUpnjgPso");
  Json vars = parseJson(player.playerVarsJson).value();
  EXPECT_EQ(vars["autoplay"], 0);
  EXPECT_EQ(vars["controls"], 0);
  EXPECT_EQ(vars["disablekb"], 1);
  EXPECT_EQ(vars["playsinline"], 1);
  EXPECT_EQ(vars["iv_load_policy"], 3);
  // created() adds the frame without removing the host element, so the id can still be found.
  EXPECT_TRUE(fake.dom.querySelector(mount, "#" + player.hostElementId));

  // Set before ready(), as onReady takes the starting level from the player: 40 becomes 0.4.
  screen.videos.setReading(id, VideoReading::Volume, 40);
  screen.videos.ready(id);
  ASSERT_TRUE(outcome && outcome->ok());
  NodeId frameNode = screen.videos.frame(id);
  EXPECT_EQ(fake.dom.getAttribute(frameNode, "title"), "Fireplace on YouTube");
  EXPECT_EQ(video->audio(), (AudioLevels{0.4, false}));
  // Autoplay is on, yet readiness alone sends no Play; that follows below, once 0.8 of the frame
  // is in view.
  EXPECT_EQ(commands(id), (std::vector<VideoCommand>{VideoCommand::UnloadCaptions}));
  fake.loop.advance(1000);
  EXPECT_EQ(commands(id).size(), 3u);  // again at 250 ms and 1000 ms

  screen.frames.setIntersection(frameNode, 0.8);
  EXPECT_EQ(commands(id).back(), VideoCommand::Play);
}

TEST_F(BrowserVideoTest, TheFrameRendersAtTheDevicesResolutionWithinBounds) {
  // min(2, 1920 / 640, 1080 / 360) = min(2, 3, 3) = 2.
  SharpLayout two = sharpLayout(640, 360, 2);
  EXPECT_EQ(two.width, 1280);
  EXPECT_EQ(two.height, 720);
  EXPECT_DOUBLE_EQ(two.scaleX, 0.5);
  // Both bounds give 1.2 here, which is below the device ratio of 2.
  SharpLayout capped = sharpLayout(1600, 900, 2);  // never above 1920 × 1080
  EXPECT_EQ(capped.width, 1920);
  EXPECT_EQ(capped.height, 1080);
  // The ratio of 1 would leave the short side at 100, so the floor raises the factor to 200 / 100
  // = 2.
  SharpLayout tiny = sharpLayout(100, 150, 1);  // never below 200 on the short side
  EXPECT_EQ(tiny.width, 200);
  EXPECT_EQ(tiny.height, 300);
}

TEST_F(BrowserVideoTest, ApiFailuresAreReportedAndTheScriptForgotten) {
  open();
  screen.videos.finishApiLoad(ApiLoadOutcome::ScriptFailed);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().code, "Could not load the YouTube player API");
  EXPECT_GE(screen.videos.forgotten(), 1);
  EXPECT_TRUE(fake.dom.childrenOf(mount).empty());

  outcome.reset();
  open();
  screen.videos.finishApiLoad(ApiLoadOutcome::NoConstructor);
  EXPECT_EQ(outcome->error().code, "YouTube player API loaded without a Player constructor");

  outcome.reset();
  // Set before the load finishes, since createPlayer runs inside that callback.
  screen.videos.failCreation("");
  open();
  screen.videos.finishApiLoad(ApiLoadOutcome::Loaded);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().code, "Could not create YouTube player");
}

TEST_F(BrowserVideoTest, AnErrorBeforeReadinessEndsThePlayer) {
  open();
  screen.videos.finishApiLoad(ApiLoadOutcome::Loaded);
  VideoPlayerId id = created();
  // The code ends up in the message, and the player made a moment ago has to be destroyed.
  screen.videos.error(id, 100);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().code, "YouTube could not play this video (100)");
  EXPECT_EQ(screen.videos.livePlayers(), 0u);
}

TEST_F(BrowserVideoTest, VolumeGoesToTheApiInHundredthsAndDestroyEndsThePlayer) {
  open(false);
  screen.videos.finishApiLoad(ApiLoadOutcome::Loaded);
  VideoPlayerId id = created();
  screen.videos.ready(id);
  video->setVolume(0.456);
  // 0.456 × 100 = 45.6, rounded to 46.
  EXPECT_EQ(screen.videos.read(id, VideoReading::Volume), 46);
  EXPECT_EQ(commands(id).back(), VideoCommand::UnMute);
  video->setMuted(true);
  EXPECT_EQ(commands(id).back(), VideoCommand::Mute);
  screen.videos.state(id, player_state::kPlaying);
  // The state noted at readiness is not passed to the caller, so only this later event is listed.
  EXPECT_EQ(states, (std::vector<int>{1}));
  // The clock was never advanced, so the 250 ms and 1000 ms caption timers are still pending and
  // must go with the handle.
  video.reset();
  EXPECT_EQ(screen.videos.livePlayers(), 0u);
  EXPECT_TRUE(fake.dom.childrenOf(mount).empty());
  EXPECT_EQ(screen.frames.listenerCount(), 0u);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
}

}  // namespace
}  // namespace lanternby::screen
