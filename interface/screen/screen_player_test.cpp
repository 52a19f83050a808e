/*
 * Drives a ScreenPlayer through a fake platform and checks what a person and the rest of the room
 * would notice: DOM classes and text, announcements, ducking, product events and the calls made on
 * the video. The fixture builds a small page, serves a manifest over fake HTTP and passes
 * callbacks that record into its own fields. A factory hands the player scripted videos, and the
 * tests push these through ready and playback states by hand. Time moves when a test advances the
 * fake loop, so limits can be checked to the millisecond.
 */
#include "screen_player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::screen {
namespace {

constexpr char kManifestUrl[] = "/rooms/reading-room/immersive.json";

// Reads the room's real manifest from the source tree, so the tests run against the data the room
// uses. A file that cannot be opened gives an empty string here, not a test failure at this point.
std::string shippedManifest() {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/immersive.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A player the test drives: it becomes ready, changes state and fails when told.
class ScriptedVideo final : public ScreenVideo {
 public:
  // Keeps the completion callback instead of running it, so the player stays in Loading until the
  // test calls ready() or fail().
  ScriptedVideo(ScreenVideoOptions options, ScreenVideoDone done)
      : options(std::move(options)), done(std::move(done)) {}
  NodeId frame() const override { return 0; }
  double currentTime() const override { return time; }
  double duration() const override { return 600; }
  int playbackState() const override { return state; }
  double playbackRate() const override { return rate; }
  AudioLevels audio() const override { return levels.get(); }
  Registration subscribeAudio(std::function<void(const AudioLevels&)> s) override {
    return levels.subscribe(std::move(s));
  }
  // Transport calls are written down and change nothing else: after play() the state stays as it
  // was until the test calls enter(). That lets a test choose when, and whether, the player hears
  // of the result.
  void play() override { calls.push_back("play"); }
  void pause() override { calls.push_back("pause"); }
  void stop() override { calls.push_back("stop"); }
  // The log drops the fraction, so a seek to 55.9 reads "seek 55", while time keeps the exact
  // value for later currentTime() calls.
  void seekTo(double seconds) override {
    calls.push_back("seek " + std::to_string(static_cast<int>(seconds)));
    time = seconds;
  }
  void setVolume(double v) override { levels.setVolume(v); }
  void setMuted(bool m) override { levels.setMuted(m); }
  void restoreVolume(double v) override { levels.restoreVolume(v); }
  void fadeToSilent(double) override { calls.push_back("fade"); }

  // The callback is moved out before it runs. It therefore stays alive as a temporary even if the
  // player destroys this video during the call, and it can be used once: after ready() or fail(),
  // done is empty.
  void ready() { std::exchange(done, nullptr)(Result<void>()); }
  void fail(std::string message) { std::exchange(done, nullptr)(makeError(std::move(message))); }
  void enter(int next) {
    // Set before the callback, so a player that asks playbackState() while handling the change
    // gets the new state.
    state = next;
    options.onState(next);
  }

  ScreenVideoOptions options;
  ScreenVideoDone done;
  std::vector<std::string> calls;
  mutable AudioState levels;
  double time = 0, rate = 1;
  int state = player_state::kUnstarted;
};

// Shared page, recorders and helpers. The constructor makes no player; a test calls create()
// first, which leaves room to change the page or its media settings beforehand.
class ScreenPlayerTest : public ::testing::Test {
 protected:
  ScreenPlayerTest() {
    root = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), root);
    fake.dom.setClientSize(root, {1280, 800});
    topBar = fake.dom.createElement("nav");
    exitButton = fake.dom.createElement("button");
    fake.dom.appendChild(topBar, exitButton);
    fake.dom.appendChild(root, topBar);
    fake.page.setWindowSize({1280, 800});
    fake.http.respond("GET", kManifestUrl, {200, shippedManifest()});
    // Baseline for the leak test, taken once the fixture's own nodes exist and before any player
    // does. Garbage is collected first, so nodes that are already dead do not inflate the count.
    nodesBefore = (fake.dom.collectGarbage(), fake.dom.liveNodeCount());
    listenersBefore = fake.dom.listenerCount();
  }
  // Ends the player while the recorders still exist. Members are destroyed in reverse order, so
  // without this announced, events and channel would be gone before the player, whose teardown can
  // still call the lambdas that write to them.
  ~ScreenPlayerTest() override { player.reset(); }

  // Builds a player and settles its manifest. An empty URL stands for a room without a screen. For
  // a second player in one test, reset the first beforehand: the assignment below constructs the
  // new one before it destroys the old.
  void create(std::string manifestUrl = kManifestUrl, bool seated = true) {
    ScreenPlayerOptions options;
    options.root = root;
    options.stage.rect = [this] { return stage; };
    // Holds one listener, which resize() calls. The registration's function clears it, so a later
    // resize() merely changes the rectangle.
    options.stage.onResize = [this](std::function<void()> listener) {
      onStageResize = std::move(listener);
      return Registration([this] { onStageResize = nullptr; });
    };
    options.topBar = topBar;
    options.beforeInTopBar = exitButton;
    options.manifestUrl = std::move(manifestUrl);
    options.setRoomAudioDucked = [this](bool ducked) { this->ducked = ducked; };
    options.setScreenAudioChannel = [this](sound::AudioChannel* channel) { this->channel = channel; };
    options.setCameraImmersive = [this](bool immersive) { this->immersive = immersive; };
    options.onWatchingChange = [this](const std::optional<presence::Watching>& w) { announced.push_back(w); };
    options.serverNow = [this] { return serverNow; };
    options.initiallySeated = seated;
    options.playerFactory = [this](NodeId, ScreenVideoOptions o, ScreenVideoDone done) {
      auto video = std::make_unique<ScriptedVideo>(std::move(o), std::move(done));
      // The raw pointer is noted before the move, since get() would give null afterwards. The
      // player owns the video from here on, so a pointer in videos dangles once the player drops
      // that video.
      videos.push_back(video.get());
      return std::unique_ptr<ScreenVideo>(std::move(video));
    };
    options.productActionSink = [this](const sound::ProductEvent& event) { events.push_back(event.event); };
    player = std::make_unique<ScreenPlayer>(fake.platform(), std::move(options));
    // Lets the queued manifest response arrive, so tests start from the settled state, not from
    // the middle of the load.
    fake.loop.runTasks();
  }
  NodeId trigger() { return fake.dom.querySelector(topBar, ".immersive-screen-trigger"); }
  std::string attr(NodeId node, const char* name) { return fake.dom.getAttribute(node, name).value_or("<none>"); }
  // Chooses a video the way a person does: open the panel, click the shelf that lists it, click
  // its row. The id must be in the built-in catalogue, or no shelf is clicked.
  void pick(const char* videoId) {
    // The trigger is clicked just when the panel is closed, so a second pick in one test does not
    // depend on whether the first left it open.
    if (!player->panel()->isOpen()) fake.user.click(trigger());
    for (const Shelf& shelf : MediaCatalogue::builtIn().shelves())
      for (const CatalogueVideo& video : shelf.videos)
        if (video.videoId == videoId) fake.user.click(fake.dom.getElementById("room-media-panel-shelf-" + shelf.id));
    fake.user.click(fake.dom.querySelector(root, std::string(".media-panel__row[data-video-id=\"") + videoId + "\"]"));
  }
  void resize(StagePixels next) {
    // The rectangle changes before the listener runs, because the player reads it back through
    // stage.rect.
    stage = next;
    if (onStageResize) onStageResize();
  }
  // The newest video the factory made. It needs at least one, and the player must still hold it.
  ScriptedVideo& last() {
    EXPECT_FALSE(videos.empty());
    return *videos.back();
  }
  // Builds another person's record. sampledAt is in milliseconds on the same clock as serverNow,
  // while position is in seconds.
  presence::Watching someoneWatching(double position, bool playing, double rate, double sampledAt) {
    presence::Watching w;
    w.videoId = "L_LUpnjgPso";
    w.title = "Fireplace";
    w.position = position;
    w.playing = playing;
    w.rate = rate;
    w.sampledAt = sampledAt;
    return w;
  }

  // Declared first so that it is destroyed last: the player keeps a reference to its platform.
  FakePlatform fake;
  NodeId root = 0, topBar = 0, exitButton = 0;
  std::size_t nodesBefore = 0, listenersBefore = 0;
  StagePixels stage{0, 0, 1280, 800};
  std::function<void()> onStageResize;
  std::unique_ptr<ScreenPlayer> player;
  std::vector<ScriptedVideo*> videos;
  std::vector<std::string> events;
  // One entry for each call, in order; an empty optional means the person is no longer watching
  // anything.
  std::vector<std::optional<presence::Watching>> announced;
  sound::AudioChannel* channel = nullptr;
  bool ducked = false, immersive = false;
  // A fixed clock that advancing the loop does not move.
  double serverNow = 1'000'000;
};

TEST_F(ScreenPlayerTest, TheTriggerWaitsInTheTopBarBeforeTheExit) {
  create();
  ASSERT_TRUE(trigger());
  EXPECT_EQ(fake.dom.childrenOf(topBar), (std::vector<NodeId>{trigger(), exitButton}));
  EXPECT_EQ(player->state(), ScreenState::Inactive);
  EXPECT_EQ(attr(root, "data-immersive-screen"), "inactive");
  EXPECT_EQ(attr(trigger(), "aria-label"), "Open media screen");
  EXPECT_EQ(attr(trigger(), "hidden"), "<none>");
}

// Two different cases: without a manifest URL the trigger stays hidden, while a manifest that
// fails to load leaves it visible, marked unavailable and unable to open the panel.
TEST_F(ScreenPlayerTest, ARoomWithoutAScreenNeverShowsTheTriggerAndABrokenOneSaysSo) {
  create("");
  EXPECT_EQ(player->state(), ScreenState::Unavailable);
  EXPECT_NE(attr(trigger(), "hidden"), "<none>");

  player.reset();
  fake.http.respond("GET", "/rooms/broken/immersive.json", {404, ""});
  create("/rooms/broken/immersive.json");
  EXPECT_EQ(player->state(), ScreenState::Unavailable);
  EXPECT_EQ(attr(trigger(), "hidden"), "<none>");
  EXPECT_TRUE(fake.dom.hasClass(trigger(), "immersive-screen-trigger--unavailable"));
  EXPECT_EQ(attr(trigger(), "aria-label"), "Media screen unavailable in this room right now");
  fake.user.click(trigger());
  EXPECT_FALSE(player->panel()->isOpen());
}

TEST_F(ScreenPlayerTest, PickingAVideoPlaysItAndAnnouncesItWhileShared) {
  create();
  fake.user.click(trigger());
  EXPECT_TRUE(player->panel()->isOpen());
  EXPECT_EQ(player->state(), ScreenState::Ready);
  pick("SnUBb-FAlCY");
  EXPECT_EQ(player->state(), ScreenState::Loading);
  EXPECT_TRUE(immersive);
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(last().options.videoId, "SnUBb-FAlCY");
  EXPECT_EQ(fake.dom.getStyle(root, "--immersive-screen-tint"), "107 184 143");  // the featured video's

  last().ready();
  EXPECT_EQ(player->state(), ScreenState::Live);
  EXPECT_EQ(channel, static_cast<sound::AudioChannel*>(&last()));
  // Ready is not yet playing: the room music keeps its level until the first playing state
  // arrives.
  EXPECT_FALSE(ducked);
  EXPECT_TRUE(announced.empty());  // nothing until it has played

  last().time = 12;
  last().enter(player_state::kPlaying);
  EXPECT_TRUE(ducked);
  EXPECT_TRUE(fake.dom.hasClass(root, "immersive-screen--live"));
  ASSERT_EQ(announced.size(), 1u);
  ASSERT_TRUE(announced[0]);
  EXPECT_EQ(announced[0]->videoId, "SnUBb-FAlCY");
  EXPECT_EQ(announced[0]->position, 12);
  EXPECT_TRUE(announced[0]->playing);
  EXPECT_EQ(announced[0]->sampledAt, serverNow);
  // One announce period, kAnnouncePeriodMs, so exactly one repeat follows the announcement made
  // when playback began.
  fake.loop.advance(5000);
  EXPECT_EQ(announced.size(), 2u);
  EXPECT_EQ(events, (std::vector<std::string>{"screen opened", "screen video selected", "screen playback started"}));

  last().enter(player_state::kPaused);
  // The first playing state was reported as a start; playing again after a pause counts as a
  // resume.
  last().enter(player_state::kPlaying);
  EXPECT_EQ(events.back(), "screen resumed");
  EXPECT_EQ(events[events.size() - 2], "screen paused");
}

TEST_F(ScreenPlayerTest, TuningInStartsWhereTheOtherPersonIsNow) {
  create();
  // Sampled 10 s ago at 1.5×, playing: 15 s further on.
  player->join(someoneWatching(40, true, 1.5, serverNow - 10000));
  ASSERT_EQ(videos.size(), 1u);
  last().ready();
  EXPECT_EQ(last().calls.front(), "seek 55");
  EXPECT_EQ(events.front(), "shared screen selected");
  last().enter(player_state::kPlaying);
  EXPECT_EQ(events.back(), "shared screen playback started");

  // Paused: exactly where they left it.
  player->join(someoneWatching(40, false, 1.5, serverNow - 10000));
  // The second join made a new video with an empty call list, so front() below is that video's own
  // first seek and not one left from the first.
  last().ready();
  EXPECT_EQ(last().calls.front(), "seek 40");
}

// The startup limit counts visible time: 15000 ms before hiding, nothing for the hidden minute,
// then 4999 + 1 ms, which makes 20000.
TEST_F(ScreenPlayerTest, AVideoThatNeverStartsIsGivenTwentyVisibleSeconds) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  // Buffering before the first playing state falls under the startup limit, not the longer one for
  // stalls.
  last().enter(player_state::kBuffering);
  fake.loop.advance(15000);
  fake.page.setHidden(true);
  fake.loop.advance(60000);  // hidden time does not count
  EXPECT_EQ(player->state(), ScreenState::Live);
  fake.page.setHidden(false);
  fake.loop.advance(4999);
  EXPECT_EQ(player->state(), ScreenState::Live);
  fake.loop.advance(1);
  EXPECT_EQ(player->state(), ScreenState::Error);
  EXPECT_NE(fake.dom.textContent(root).find("YouTube connected, but this video did not begin playing."),
            std::string::npos);
  // An error also lets go of the sound channel and the ducking, so the room's audio does not stay
  // lowered behind a failed video.
  EXPECT_EQ(channel, nullptr);
  EXPECT_FALSE(ducked);
}

TEST_F(ScreenPlayerTest, AStallAfterPlayingIsGivenThirtySecondsThenTryAgainPlaysAgain) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().enter(player_state::kPlaying);
  last().enter(player_state::kBuffering);
  fake.loop.advance(29999);
  EXPECT_EQ(player->state(), ScreenState::Live);
  // If a repeated buffering state restarted the watchdog, the error would come 30000 ms after this
  // line instead of 1 ms.
  last().enter(player_state::kBuffering);  // the same stall keeps its allowance
  fake.loop.advance(1);
  ASSERT_EQ(player->state(), ScreenState::Error);
  EXPECT_NE(fake.dom.textContent(root).find("This video stopped loading and did not recover."), std::string::npos);

  NodeId retry = fake.dom.querySelector(root, ".immersive-screen-player__retry");
  ASSERT_TRUE(retry);
  fake.user.click(retry);
  EXPECT_EQ(player->state(), ScreenState::Loading);
  EXPECT_EQ(videos.size(), 2u);
  EXPECT_EQ(last().options.videoId, "L_LUpnjgPso");
}

TEST_F(ScreenPlayerTest, ASmallWindowHoldsTheVideoAndALargerOneResumesIt) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().time = 30;
  last().enter(player_state::kPlaying);
  // Below kSmallestPlayablePx, which is 200, so the player pauses the video and remembers its
  // position, here 30.
  resize({0, 0, 400, 250});  // the screen maps to about 118 × 66 px
  EXPECT_EQ(last().calls.back(), "pause");
  EXPECT_TRUE(fake.dom.hasClass(root, "immersive-screen--provider-suspended"));
  EXPECT_NE(fake.dom.textContent(root).find("YouTube is paused"), std::string::npos);
  ASSERT_TRUE(announced.back());
  EXPECT_FALSE(announced.back()->playing);
  EXPECT_EQ(announced.back()->position, 30);
  // The video drifts a second past the hold before its pause is confirmed. Resuming must go back
  // to the held 30, not to 31.
  last().time = 31;
  // This pause answers the player's own request. Taken for the person's choice, it would stop the
  // video from resuming when the window grows.
  last().enter(player_state::kPaused);
  resize({0, 0, 1280, 800});
  EXPECT_EQ(last().calls[last().calls.size() - 2], "seek 30");
  EXPECT_EQ(last().calls.back(), "play");
  EXPECT_FALSE(fake.dom.hasClass(root, "immersive-screen--provider-suspended"));
}

// The counterpart of the hold test: here the person pauses before the window shrinks, so growing
// it again must not start playback.
TEST_F(ScreenPlayerTest, APausedVideoStaysPausedAfterTheWindowGrows) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().enter(player_state::kPlaying);
  last().enter(player_state::kPaused);
  resize({0, 0, 400, 250});
  resize({0, 0, 1280, 800});
  EXPECT_NE(last().calls.back(), "play");
}

TEST_F(ScreenPlayerTest, ChoosingWhileTooSmallHangsTheScreenAndStartsItWhenThereIsRoom) {
  create();
  resize({0, 0, 400, 250});
  EXPECT_TRUE(fake.dom.hasClass(trigger(), "immersive-screen-trigger--provider-limited"));
  pick("L_LUpnjgPso");
  EXPECT_TRUE(videos.empty());
  EXPECT_TRUE(fake.dom.querySelector(root, ".immersive-screen-player"));
  // Live already, though no video exists: the screen hangs with the choice kept pending until
  // there is room.
  EXPECT_EQ(player->state(), ScreenState::Live);
  resize({0, 0, 1280, 800});
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(last().options.videoId, "L_LUpnjgPso");
}

TEST_F(ScreenPlayerTest, ASecondChoiceWhileTheFirstLoadsDropsTheFirst) {
  create();
  pick("L_LUpnjgPso");
  // Kept without being used: the second pick destroys this video, so the pointer must not be
  // followed.
  ScriptedVideo* first = videos.back();
  pick("SnUBb-FAlCY");
  ASSERT_EQ(videos.size(), 2u);
  // The first load's handle is gone; the second plays.
  last().ready();
  EXPECT_EQ(player->video(), videos[1]);
  EXPECT_EQ(player->selection()->videoId, "SnUBb-FAlCY");
  (void)first;
}

TEST_F(ScreenPlayerTest, StandingUpTurnsTheScreenOffAtOnceWithOneFinalNone) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().enter(player_state::kPlaying);
  std::size_t before = announced.size();
  player->setSeated(false);
  EXPECT_EQ(player->state(), ScreenState::Inactive);
  ASSERT_EQ(announced.size(), before + 1);
  EXPECT_FALSE(announced.back());
  EXPECT_FALSE(fake.dom.querySelector(root, ".immersive-screen-player"));
  EXPECT_FALSE(immersive);
  EXPECT_NE(attr(trigger(), "hidden"), "<none>");
  // Four announce periods and the whole startup limit go by, which would expose a timer that
  // survived standing up.
  fake.loop.advance(20000);
  EXPECT_EQ(announced.size(), before + 1);
}

TEST_F(ScreenPlayerTest, WithSharingOffNothingIsAnnounced) {
  create();
  fake.user.click(trigger());
  // The sharing switch sits in the panel, so the panel has to be open before this click.
  fake.user.click(fake.dom.querySelector(root, ".media-panel__mode"));
  EXPECT_EQ(fake.storage.get(kOpenWatchingKey), "0");
  EXPECT_EQ(events.back(), "screen sharing disabled");
  pick("L_LUpnjgPso");
  last().ready();
  last().enter(player_state::kPlaying);
  // Long enough for two announce periods, at 5000 and 10000 ms, so the repeating path is checked
  // as well as the first announcement.
  fake.loop.advance(12000);
  EXPECT_TRUE(announced.empty());
}

TEST_F(ScreenPlayerTest, TurningOffFadesAndTakesTheScreenDown) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().enter(player_state::kPlaying);
  player->restore();
  EXPECT_EQ(player->state(), ScreenState::Stopping);
  // The video is still held during the takedown, so its sound can fade before it is destroyed.
  EXPECT_EQ(last().calls.back(), "fade");
  EXPECT_EQ(events.back(), "screen stopped");
  fake.loop.advance(450);
  EXPECT_TRUE(fake.dom.querySelector(root, ".immersive-screen-player--takedown"));
  // 450 + 370 = 820 ms, the full kTakedownMs; the takedown class came at kTakedownClassMs, 450.
  fake.loop.advance(370);
  EXPECT_EQ(player->state(), ScreenState::Inactive);
  EXPECT_FALSE(fake.dom.querySelector(root, ".immersive-screen-player"));
  EXPECT_FALSE(ducked);
  EXPECT_FALSE(fake.dom.hasClass(root, "immersive-screen--active"));
  EXPECT_EQ(fake.dom.activeElement(), trigger());
}

TEST_F(ScreenPlayerTest, TheVolumeIsCarriedToTheNextVideo) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().setVolume(0.3);
  pick("SnUBb-FAlCY");
  last().ready();
  // A new scripted video starts with its own levels, so 0.3 can have come only from the player
  // carrying it over.
  EXPECT_EQ(last().audio(), (AudioLevels{0.3, false}));
}

TEST_F(ScreenPlayerTest, DraggingACornerResizesFromTheOppositeCornerAndARailMovesIt) {
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);  // no easing: each move places it
  create();
  pick("L_LUpnjgPso");
  last().ready();
  NodeId frame = fake.dom.querySelector(root, ".immersive-screen-resize-frame");
  NodeId corner = fake.dom.querySelector(root, ".immersive-screen-resize-corner--se");
  NodeId rail = fake.dom.querySelector(root, ".immersive-screen-frame-rail--n[data-move-rail]");
  ASSERT_TRUE(frame && corner && rail);
  // Taken before any drag, as the reference for both the resize and the final return.
  Placement home = player->placement();
  // The manifest's screen rectangle in stage pixels, so the drag below can be given as a share of
  // the screen's size.
  PixelRect size = mapRect(stage, player->manifestForTesting()->rig.screen);
  // Sends one mouse pointer's events. The press goes to a handle, while moves and the release go
  // to the frame, as the calls below show.
  auto pointer = [&](NodeId target, const char* type, double x, double y) {
    fake.dom.dispatch(
        target,
        DomEvent{.type = type, .button = 0, .pointerId = 1, .pointerType = "mouse", .clientX = x, .clientY = y});
  };
  pointer(corner, "pointerdown", 100, 100);
  EXPECT_TRUE(fake.dom.hasClass(root, "immersive-screen--manipulating"));
  // A tenth of the width and a tenth of the height together, so both axes ask for the same change:
  // a screen 600 px wide would be dragged 60 px, and the scale grows by 0.1.
  pointer(frame, "pointermove", 100 + size.width * 0.1, 100 + size.height * 0.1);
  pointer(frame, "pointerup", 100 + size.width * 0.1, 100 + size.height * 0.1);
  EXPECT_NEAR(player->placement().scale, home.scale + 0.1, 1e-9);
  EXPECT_FALSE(fake.dom.hasClass(root, "immersive-screen--manipulating"));

  pointer(rail, "pointerdown", 300, 100);
  pointer(frame, "pointermove", -5000, 100);  // far past the wall's left edge
  pointer(frame, "pointerup", -5000, 100);
  // The move stops at the wall's edge, so x is exactly 0 and not a large negative number.
  EXPECT_EQ(player->placement().x, 0);

  fake.dom.dispatch(frame, DomEvent{.type = "dblclick"});
  EXPECT_EQ(player->placement(), home) << "back to its mount, even after a resize";
}

TEST_F(ScreenPlayerTest, DestroyingLeavesNothingBehind) {
  create();
  pick("L_LUpnjgPso");
  last().ready();
  last().enter(player_state::kPlaying);
  // Destroyed in mid-playback, when announcing and progress timers, listeners and the hung screen
  // are there to be cleaned up.
  player.reset();
  fake.loop.runTasks();
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  EXPECT_EQ(fake.dom.listenerCount(), listenersBefore);
  EXPECT_FALSE(fake.dom.getAttribute(root, "data-immersive-screen"));
  // Detached nodes count as live until collected, so this has to run before the comparison with
  // the baseline, which was taken the same way.
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodesBefore);
}

}  // namespace
}  // namespace lanternby::screen
