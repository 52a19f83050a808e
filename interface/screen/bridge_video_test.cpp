/*
 * Runs BridgeVideo against a fake DOM, page, frames and loop, with the test itself playing the
 * bridge page. Messages are delivered as if posted from the iframe, and what the player posts back
 * is read from the fake's record. A typical test opens the player, completes the bridge-ready and
 * ready exchange, then acts and compares the messages sent.
 */
#include "bridge_video.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_frames.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::screen {
namespace {

constexpr char kApi[] = "https://api.example:8443";

// The fakes are declared ahead of video, so the player is destroyed while they still exist; its
// destructor posts a last message through them.
class BridgeVideoTest : public ::testing::Test {
 protected:
  BridgeVideoTest() {
    fake.host.setInHost(true);
    mount = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), mount);
    // Garbage is collected before counting, so the baseline holds live nodes alone and the final
    // test can compare against it.
    nodesBefore = (fake.dom.collectGarbage(), fake.dom.liveNodeCount());
  }

  // Builds the player and captures its result in outcome, which stays empty until opening succeeds
  // or fails. Called again, it builds the new player before the assignment destroys the old one.
  void open(bool autoplay = true) {
    ScreenVideoOptions options;
    options.videoId = "SnUBb-FAlCY";
    options.title = "Forest rain";
    options.autoplay = autoplay;
    options.onState = [this](int state) { states.push_back(state); };
    options.onError = [this](int code) { errors.push_back(code); };
    video = std::make_unique<BridgeVideo>(
        fake.platform(), screen.frames, mount, options, [this](Result<void> opened) { outcome = std::move(opened); },
        kApi);
  }
  NodeId frame() { return fake.dom.querySelector(mount, "iframe"); }
  // A message from the bridge page inside our frame.
  void fromBridge(Json fields, std::string origin = kApi, std::string channel = "") {
    // Source and channel are filled in here, so tests pass the other fields only. An empty channel
    // means the player's own; another origin or channel makes a foreign message.
    fields["source"] = "lanternby-youtube-bridge";
    fields["channel"] = channel.empty() ? video->channel() : channel;
    screen.frames.deliver(frame(), origin, writeJson(fields));
  }
  // Lists what was posted to the frame since clearPosted last ran, if it did, and checks target
  // origin, source and channel on each message as it goes.
  std::vector<std::string> sentTypes() {
    std::vector<std::string> types;
    for (const auto& posted : screen.frames.posted(frame())) {
      Json message = parseJson(posted.json).value();
      EXPECT_EQ(posted.targetOrigin, kApi);
      EXPECT_EQ(message["source"], "lanternby-youtube-bridge");
      EXPECT_EQ(message["channel"], video->channel());
      types.push_back(message["type"]);
    }
    return types;
  }
  // Needs at least one posted message, as back() on an empty list is undefined.
  Json lastSent() { return parseJson(screen.frames.posted(frame()).back().json).value(); }
  // Plays both halves of the handshake. Protocol 1 or an empty capability list selects separate
  // volume and mute messages.
  void becomeReady(int protocol = 3, Json capabilities = Json::array({"atomic-audio"})) {
    fromBridge({{"type", "bridge-ready"}, {"protocol", protocol}, {"capabilities", capabilities}});
    fromBridge({{"type", "ready"}});
  }

  FakePlatform fake;
  FakeScreenPorts screen;
  NodeId mount = 0;
  std::size_t nodesBefore = 0;
  std::unique_ptr<BridgeVideo> video;
  std::optional<Result<void>> outcome;
  std::vector<int> states, errors;
};

TEST_F(BridgeVideoTest, FramesTheBridgePageOnAPrivateChannel) {
  open();
  ASSERT_TRUE(frame());
  // Two hex digits for each of 16 random bytes.
  EXPECT_EQ(video->channel().size(), 32u);
  EXPECT_EQ(video->channel().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(fake.dom.getAttribute(frame(), "src"),
            std::string(kApi) + "/v1/youtube-player?protocol=3#" + video->channel());
  EXPECT_EQ(fake.dom.getAttribute(frame(), "class"), "immersive-screen-player__host");
  EXPECT_EQ(fake.dom.getAttribute(frame(), "data-native-player"), "true");
  EXPECT_EQ(fake.dom.getAttribute(frame(), "title"), "Forest rain on YouTube");
  EXPECT_EQ(fake.dom.getAttribute(frame(), "allow"), "autoplay; encrypted-media; picture-in-picture; fullscreen");
  EXPECT_EQ(fake.dom.getAttribute(frame(), "referrerpolicy"), "strict-origin-when-cross-origin");
  EXPECT_TRUE(fake.dom.getAttribute(frame(), "allowfullscreen"));
}

TEST_F(BridgeVideoTest, OnlyItsOwnBridgeIsHeardAndInitGoesOnce) {
  open();
  // Three strangers in turn: wrong origin, wrong channel, then wrong source with no channel. None
  // may draw an init.
  fromBridge({{"type", "bridge-ready"}, {"protocol", 3}}, "https://elsewhere.example");
  fromBridge({{"type", "bridge-ready"}, {"protocol", 3}}, kApi, std::string(32, 'f'));
  EXPECT_TRUE(sentTypes().empty());
  screen.frames.deliver(frame(), kApi, R"({"source":"someone-else","type":"bridge-ready"})");
  EXPECT_TRUE(sentTypes().empty());

  fromBridge({{"type", "bridge-ready"}, {"protocol", 3}});
  fromBridge({{"type", "bridge-ready"}, {"protocol", 3}});
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"init"}));
  EXPECT_EQ(lastSent()["videoId"], "SnUBb-FAlCY");
  EXPECT_EQ(lastSent()["title"], "Forest rain");
  // Announcing the bridge is not yet success; here it is ready that settles the outcome.
  EXPECT_FALSE(outcome);
  fromBridge({{"type", "ready"}});
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok());
}

TEST_F(BridgeVideoTest, StartsOnlyWhenThePageIsVisibleAndTheFrameMostlyInView) {
  open();
  fake.page.setHidden(true);
  becomeReady();
  // Fully in view but hidden: both conditions must hold before play is sent.
  screen.frames.setIntersection(frame(), 1);
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"init"}));  // hidden
  screen.frames.setIntersection(frame(), 0.3);
  fake.page.setHidden(false);
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"init"}));  // mostly out of view
  screen.frames.setIntersection(frame(), 0.5);                 // half is not enough
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"init"}));
  screen.frames.setIntersection(frame(), 0.6);
  screen.frames.setIntersection(frame(), 0.2);
  // The start was spent at 0.6, so leaving and coming back sends no second play.
  screen.frames.setIntersection(frame(), 0.9);  // once only
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"init", "play"}));
}

TEST_F(BridgeVideoTest, AHiddenPagePausesOncePerPlayingState) {
  open(false);
  becomeReady();
  fake.page.setHidden(true);
  fromBridge({{"type", "state"}, {"state", 1}});
  // The same playing state again brings no second pause, but state 3 does. Metrics do not call
  // onState, which is why the states below hold two entries for three messages.
  fromBridge({{"type", "metrics"}, {"state", 1}, {"currentTime", 3}});
  fromBridge({{"type", "state"}, {"state", 3}});
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"init", "pause", "pause"}));
  EXPECT_EQ(states, (std::vector<int>{1, 3}));
  EXPECT_EQ(video->currentTime(), 3);
}

TEST_F(BridgeVideoTest, AudioGoesAsOneMessageOnlyToBridgesThatSayTheyCan) {
  open(false);
  becomeReady(3, Json::array({"atomic-audio"}));
  video->setVolume(0.4);
  EXPECT_EQ(lastSent()["type"], "audio");
  EXPECT_EQ(lastSent()["value"], 0.4);
  EXPECT_EQ(lastSent()["muted"], false);
  // The message says muted, while the stored pair keeps 0.4 for unmuting.
  video->setVolume(0);
  EXPECT_EQ(lastSent()["muted"], true);
  EXPECT_EQ(video->audio(), (AudioLevels{0.4, true}));
}

TEST_F(BridgeVideoTest, WithoutAtomicAudioMutingSendsOnlyMuteAndUnmutingSendsTheVolumeFirst) {
  open(false);
  becomeReady(1, Json::array());
  // Drops the init, so that the lists below hold audio messages alone.
  screen.frames.clearPosted();
  video->setMuted(true);
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"mute"}));
  screen.frames.clearPosted();
  video->setMuted(false);
  EXPECT_EQ(sentTypes(), (std::vector<std::string>{"volume", "mute"}));
  EXPECT_EQ(lastSent()["muted"], false);
}

TEST_F(BridgeVideoTest, MetricsReconcileTheAudioAndBoundTheRate) {
  open(false);
  becomeReady();
  std::vector<AudioLevels> heard;
  Registration subscription = video->subscribeAudio([&](const AudioLevels& levels) { heard.push_back(levels); });
  fromBridge({{"type", "metrics"},
              {"currentTime", -4},
              {"duration", 60},
              {"state", 2},
              {"playbackRate", 8},
              {"volume", 0.25},
              {"muted", false}});
  EXPECT_EQ(video->currentTime(), 0);
  EXPECT_EQ(video->duration(), 60);
  EXPECT_EQ(video->playbackRate(), 1);
  EXPECT_EQ(video->playbackState(), 2);
  // The first entry is the call made on subscribing, before the report came in.
  EXPECT_EQ(heard, (std::vector<AudioLevels>{{1, false}, {0.25, false}}));
  video->seekTo(-3);
  EXPECT_EQ(lastSent()["seconds"], 0);
  video->seekTo(12.5);
  EXPECT_EQ(video->currentTime(), 12.5);  // stored at once
}

TEST_F(BridgeVideoTest, FailuresBeforeReadinessTakeTheFrameAway) {
  open();
  // Stops one step short of 15000, so that the next step shows where the limit lies.
  fake.loop.advance(14999);
  EXPECT_FALSE(outcome);
  fake.loop.advance(1);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().code, "YouTube took too long to become ready");
  EXPECT_FALSE(frame());

  outcome.reset();
  open();
  fromBridge({{"type", "bridge-ready"}, {"protocol", 3}});
  // Before readiness an error does two things: it reaches onError with its code, and it fails the
  // opening.
  fromBridge({{"type", "error"}, {"code", 150}});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().code, "YouTube could not play this video (150)");
  EXPECT_EQ(errors, (std::vector<int>{150}));
  EXPECT_FALSE(frame());
}

TEST_F(BridgeVideoTest, FadingToSilenceFollowsTheCurveThenMutes) {
  open(false);
  becomeReady();
  video->setVolume(0.8);
  screen.frames.clearPosted();
  video->fadeToSilent(260);
  std::vector<double> volumes;
  bool muted = false;
  // Steps frame by frame until the player mutes itself; the cap of 40 ends the test if that does
  // not come.
  for (int frames = 0; !video->audio().muted; ++frames) {
    ASSERT_LT(frames, 40);
    fake.loop.runFrames(1);
  }
  for (const auto& posted : screen.frames.posted(frame())) {
    Json message = parseJson(posted.json).value();
    if (message["type"] == "volume") volumes.push_back(message["value"]);
    if (message["type"] == "audio") muted = message["muted"];
  }
  ASSERT_GE(volumes.size(), 3u);
  EXPECT_DOUBLE_EQ(volumes.front(), 0.8);
  // Halfway, 0.8 × 0.25 = 0.2; the wide tolerance allows for where the frames happen to land.
  EXPECT_NEAR(volumes[volumes.size() / 2], 0.2, 0.15);  // near halfway, (1 − ½)² of the volume
  EXPECT_DOUBLE_EQ(volumes.back(), 0);
  EXPECT_TRUE(muted);
  EXPECT_EQ(video->audio().volume, 0.8);  // unmuting brings it back
}

TEST_F(BridgeVideoTest, DestroyingSaysGoodbyeAndLeavesNothing) {
  open();
  becomeReady();
  // Kept now, because frame() finds nothing once the player is gone, and the last message is read
  // by this id.
  NodeId bridge = frame();
  std::size_t listeners = screen.frames.listenerCount();
  EXPECT_GT(listeners, 0u);
  video.reset();
  ASSERT_FALSE(screen.frames.posted(bridge).empty());
  EXPECT_EQ(parseJson(screen.frames.posted(bridge).back().json).value()["type"], "destroy");
  EXPECT_EQ(screen.frames.listenerCount(), 0u);
  EXPECT_TRUE(fake.dom.childrenOf(mount).empty());
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodesBefore);
}

}  // namespace
}  // namespace lanternby::screen
